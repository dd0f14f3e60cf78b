/*
 * Turns a parsed form description into live controls on a TForm. ReadFormResource finds the text
 * by the form's class name, and ReadForm parses it whole before a Loader walks the resulting tree,
 * so a syntax error leaves the form untouched. For each object the Loader applies the settings
 * first and then goes down into the children, resolving every name through Qt's meta-object data
 * or the table of shared control settings. A setting is reduced to a Setting, a type with read and
 * write functions, so that shared settings and Qt properties take one path through Convert. The
 * form stays in its loading state throughout, and any failure leaves as an exception after that
 * state is cleared.
 */
#include "vcl/FormReader.h"

#include "vcl/Controls.h"
#include "vcl/Form.h"
#include "vcl/FormText.h"

#include <QFile>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

// The value of one name of an enumeration or element of a set. Only plain
// names: QMetaEnum would also take them qualified by their class.
bool FindName(const QMetaEnum& names, const QString& name, int& value) {
    // The comparison is exact and case-sensitive, and value is written only on a match, so callers
    // can preset it and rely on the return value.
    for (int i = 0; i < names.keyCount(); ++i) {
        if (name == QLatin1StringView(names.key(i))) {
            value = names.value(i);
            return true;
        }
    }
    return false;
}

// --- Applying the description ----------------------------------------------

[[noreturn]] void InvalidValue(const FormValue& value, const QString& qualified) {
    // Being noreturn lets the cases of Convert end in a call to this function without a return or
    // break after it.
    FailAtLine(value.line,
               QStringLiteral("Invalid property value %1 for %2").arg(value.Written(), qualified));
}

// Signals and constructors are also listed among a class's methods, so the method type is checked
// as well as the void return. The handlers rely on that return type, since they pass no storage
// for a result.
bool IsHandlerMethod(const QMetaMethod& method) {
    return (method.methodType() == QMetaMethod::Method ||
            method.methodType() == QMetaMethod::Slot) &&
           method.returnMetaType() == QMetaType::fromType<void>();
}

// The parameter type must be exactly TObject*. A method taking a more derived pointer is refused,
// because the call passes the address of a plain TObject* with no conversion.
bool HasNotifyForm(const QMetaMethod& method) {
    return IsHandlerMethod(method) && method.parameterCount() == 1 &&
           method.parameterMetaType(0) == QMetaType::fromType<TObject*>();
}

// Position and type of all five parameters must match what MouseHandler puts in its argument
// array: sender, button, shift state, x and y.
bool HasMouseForm(const QMetaMethod& method) {
    return IsHandlerMethod(method) && method.parameterCount() == 5 &&
           method.parameterMetaType(0) == QMetaType::fromType<TObject*>() &&
           method.parameterMetaType(1) == QMetaType::fromType<TMouseButton>() &&
           method.parameterMetaType(2) == QMetaType::fromType<TShiftState>() &&
           method.parameterMetaType(3) == QMetaType::fromType<int>() &&
           method.parameterMetaType(4) == QMetaType::fromType<int>();
}

// Handlers call the form's method through the meta-object system; the
// argument types were checked when the event was bound.
TNotifyEvent NotifyHandler(QObject* form, int methodIndex) {
    // The form is held by a QPointer, which becomes null when the form is destroyed, so an event
    // raised after that does nothing. The index counts from the root of the class hierarchy, as
    // qt_metacall expects.
    return [form = QPointer<QObject>(form), methodIndex](TObject* sender) {
        if (!form) {
            return;
        }
        // Entry 0 is where a return value would go, null because bound methods return void. The
        // entries after it are the addresses of the arguments, not the arguments themselves.
        void* arguments[] = {nullptr, &sender};
        form->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex, arguments);
    };
}

// Works as NotifyHandler does, with five arguments. Their order and types must stay in step with
// HasMouseForm, as qt_metacall casts the addresses without checking them.
TMouseEvent MouseHandler(QObject* form, int methodIndex) {
    return [form = QPointer<QObject>(form), methodIndex](TObject* sender, TMouseButton button,
                                                         TShiftState shift, int x, int y) {
        if (!form) {
            return;
        }
        void* arguments[] = {nullptr, &sender, &button, &shift, &x, &y};
        form->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex, arguments);
    };
}

// One setting a description may make: a setting every control shares, or a
// Qt property of this layer's classes and of the program's forms.
struct Setting {
    QMetaType type; // invalid: there is no such setting
    std::function<QVariant()> read;
    std::function<bool(const QVariant&)> write; // empty: read-only
    // The names of the values of an enumeration or the elements of a set,
    // as the setting's class publishes them (Q_ENUM, Q_FLAG); invalid for
    // a setting of another type.
    QMetaEnum names;

    bool Exists() const { return type.isValid(); }
    // True for a setting such as Font, whose value is a pointer to a QObject with properties of
    // its own. SetProperty steps into such a value for the next part of a dotted path.
    bool HoldsSettings() const { return (type.flags() & QMetaType::PointerToQObject) != 0; }
};

// Only the settings of this layer's classes and of the program's forms: the
// properties of the Qt classes beneath them ("enabled", "geometry") are no
// names of a description. Qt's class names all begin with Q.
QMetaProperty FindProperty(const QObject* target, const QString& name) {
    const QMetaObject* meta = target->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    if (index < 0) {
        return {};
    }
    const QMetaProperty property = meta->property(index);
    // The class tested is the one that declares the property, not the target's own. A property
    // inherited from QWidget is therefore hidden even on a program's form, while one the form
    // declares itself is found.
    if (property.enclosingMetaObject()->className()[0] == 'Q') {
        return {};
    }
    return property;
}

// The functions keep the target as a plain pointer, so a Setting must not outlive the object it
// was made for. SetProperty uses it up within a single call.
Setting PropertySetting(QObject* target, const QString& name) {
    const QMetaProperty property = FindProperty(target, name);
    if (!property.isValid()) {
        return {};
    }
    Setting setting{property.metaType(), [=] { return property.read(target); }, {}, {}};
    // True for flag types as well as enumerations; Convert tells the two apart later with
    // isFlag().
    if (property.isEnumType()) {
        setting.names = property.enumerator();
    }
    if (property.isWritable()) {
        setting.write = [=](const QVariant& value) { return property.write(target, value); };
    }
    return setting;
}

// The shared table is asked first, so a shared setting takes precedence over a Qt property of the
// same name. Names is left invalid here, which means Convert accepts only booleans, integers and
// strings for shared settings.
Setting ControlSetting(TControl* control, const QString& name) {
    const TControlSetting* shared = FindControlSetting(*control, name);
    if (!shared) {
        return PropertySetting(control->ComponentObject(), name);
    }
    Setting setting{shared->type, [=] { return shared->read(*control); }, {}, {}};
    if (shared->write) {
        // Shared writes report no result, so the wrapper returns true to fit the signature,
        // whereas a Qt property write can fail and is then reported as an invalid value.
        setting.write = [=](const QVariant& value) {
            shared->write(*control, value);
            return true;
        };
    }
    return setting;
}

// Applies one parsed description to one form. The form is borrowed, and must outlive the Loader.
class Loader {
public:
    explicit Loader(TForm* form) : form_(form) {}

    void Apply(const FormObject& root) {
        // Loaded() is called outside the try block: it runs only once the whole tree has been
        // applied, and an exception of its own does not lead to AbandonLoading(). Controls created
        // before a failure are not removed here.
        try {
            ApplyRoot(root);
        } catch (...) {
            // A form whose description failed neither builds its tab order
            // nor shows.
            form_->AbandonLoading();
            throw;
        }
        form_->Loaded();
    }

private:
    void ApplyRoot(const FormObject& root) {
        // metaObject() is virtual, so this is the class of the actual form, not TForm. The
        // comparison comes before any change to the form, so a description for another class fails
        // without even renaming it.
        const QString formClass = QString::fromLatin1(form_->metaObject()->className());
        if (root.className != formClass) {
            FailAtLine(root.line, QStringLiteral("Class %1 does not match the form's class %2")
                                      .arg(root.className, formClass));
        }
        form_->SetName(root.name);
        // Loading must begin before the first setting is applied, or a setting that makes the form
        // visible could show it while its controls are still missing.
        form_->BeginLoading();
        for (const FormProperty& property : root.properties) {
            SetProperty(form_, root.name, property);
        }
        for (const FormObject& child : root.children) {
            CreateControl(child, form_);
        }
    }

    void CreateControl(const FormObject& node, TWinControl* parent) {
        const TControlCreator create = FindControlClass(node.className);
        if (!create) {
            FailAtLine(node.line, QStringLiteral("Class %1 not found").arg(node.className));
        }
        // Checked before the control is created, so a duplicate adds nothing to the form. The
        // form's own name is compared separately, and objects without a name skip the check, so
        // there may be several of them.
        if (!node.name.isEmpty() &&
            (form_->FindComponent(node.name) || node.name == form_->Name())) {
            FailAtLine(node.line,
                       QStringLiteral("A component named %1 already exists").arg(node.name));
        }

        // The form is passed as owner at every depth, while the parent is the enclosing object. A
        // button inside a panel thus has the panel as parent but is still found by the form's
        // FindComponent.
        TControl* control = create(form_);
        control->SetName(node.name);
        control->SetParent(parent);
        StoreField(node, control);
        for (const FormProperty& property : node.properties) {
            SetProperty(control, node.name, property);
        }
        if (node.children.empty()) {
            return;
        }
        // Asked only when there are children, so a control that cannot contain others is fine as a
        // leaf. The error gives the line of the first child, where the description goes wrong.
        TWinControl* container = control->AsWinControl();
        if (!container) {
            FailAtLine(node.children.front().line,
                       QStringLiteral("%1 cannot hold other controls").arg(node.name));
        }
        for (const FormObject& child : node.children) {
            CreateControl(child, container);
        }
    }

    // An unnamed control has no field to go in and is skipped. For a named one the form must
    // declare a property of that name, so a control missing from the form's class stops the load
    // instead of leaving a pointer unset.
    void StoreField(const FormObject& node, TControl* control) {
        if (node.name.isEmpty()) {
            return;
        }
        const QString qualified = form_->Name() + u'.' + node.name;
        const QMetaProperty field = FindProperty(form_, node.name);
        if (!field.isValid()) {
            FailAtLine(node.line, QStringLiteral("Field %1 does not exist").arg(qualified));
        }
        const QMetaType type = field.metaType();
        QObject* object = control->ComponentObject();
        // The field may be of the control's own class or of a base of it. A property that is not a
        // QObject pointer leaves fieldClass null and is refused by the same check.
        const QMetaObject* fieldClass =
            (type.flags() & QMetaType::PointerToQObject) ? type.metaObject() : nullptr;
        if (!fieldClass || !object->metaObject()->inherits(fieldClass)) {
            FailAtLine(node.line,
                       QStringLiteral("Field %1 cannot hold a %2").arg(qualified, node.className));
        }
        // A pointer to a Qt object class points at its QObject part.
        const QVariant value(type, &object);
        if (!field.write(form_, value)) {
            FailAtLine(node.line, QStringLiteral("Field %1 cannot be set").arg(qualified));
        }
    }

    void SetProperty(TControl* control, const QString& objectName, const FormProperty& property) {
        const QStringList parts = property.path.split(u'.');
        QString qualified = objectName + u'.' + parts.front();
        if (parts.size() == 1) {
            // Events are matched before settings, and only for a path of one part, so a dotted
            // name never binds a handler.
            for (const TEventSlot& slot : control->PublishedEvents()) {
                if (parts.front() == QLatin1StringView(slot.name)) {
                    BindEvent(slot, property, qualified);
                    return;
                }
            }
        }
        // The first name is a setting of the control; each further one a
        // setting of the object of settings before it (Font.Color).
        Setting setting = ControlSetting(control, parts.front());
        // For Font.Color on Label1, the Font setting is read to get its object, then replaced by
        // that object's Color. Qualified grows in step and names the setting now held, so
        // Font.Bogus.X fails with Label1.Font.Bogus as the missing property. Font itself may be
        // read-only, since only the last setting is written.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (!setting.Exists()) {
                FailAtLine(property.line,
                           QStringLiteral("Property %1 does not exist").arg(qualified));
            }
            if (!setting.HoldsSettings()) {
                FailAtLine(property.line,
                           QStringLiteral("Property %1 has no properties").arg(qualified));
            }
            QObject* inner = setting.read().value<QObject*>();
            if (!inner) {
                FailAtLine(property.line, QStringLiteral("Property %1 is not set").arg(qualified));
            }
            qualified += u'.' + parts[i];
            setting = PropertySetting(inner, parts[i]);
        }
        if (!setting.Exists()) {
            FailAtLine(property.line, QStringLiteral("Property %1 does not exist").arg(qualified));
        }
        if (!setting.write) {
            FailAtLine(property.line, QStringLiteral("Property %1 is read-only").arg(qualified));
        }
        // Only the last name of the path is passed on, so a colour name is accepted for both Color
        // and Font.Color.
        const QVariant value = Convert(setting, parts.back(), property.value, qualified);
        if (!setting.write(value)) {
            InvalidValue(property.value, qualified);
        }
    }

    static QVariant Convert(const Setting& setting, const QString& name, const FormValue& value,
                            const QString& qualified) {
        switch (setting.type.id()) {
        case QMetaType::Bool:
            if (value.kind == FormValue::Identifier &&
                (value.text == u"True" || value.text == u"False")) {
                return QVariant(value.text == u"True");
            }
            InvalidValue(value, qualified);
        case QMetaType::Int: {
            if (value.kind == FormValue::Integer) {
                // The parser reads 64-bit integers, so the range is checked before narrowing to
                // int: 2147483647 is accepted, and 2147483648 is an error instead of wrapping to a
                // negative number.
                if (value.integer < std::numeric_limits<std::int32_t>::min() ||
                    value.integer > std::numeric_limits<std::int32_t>::max()) {
                    InvalidValue(value, qualified);
                }
                return QVariant(static_cast<int>(value.integer));
            }
            // Integer settings that take names: colours and character sets.
            int named = 0;
            if (value.kind == FormValue::Identifier &&
                ((name == u"Color" && IdentToColor(value.text, named)) ||
                 (name == u"Charset" && IdentToCharset(value.text, named)))) {
                return QVariant(named);
            }
            InvalidValue(value, qualified);
        }
        case QMetaType::QString:
            if (value.kind == FormValue::String) {
                return QVariant(value.text);
            }
            InvalidValue(value, qualified);
        default:
            break;
        }
        // An enumeration or a set whose names its class publishes, stored
        // as an int.
        if (!setting.names.isValid() || setting.type.sizeOf() != sizeof(int)) {
            FailAtLine(
                value.line,
                QStringLiteral("Property %1 cannot be set from a description").arg(qualified));
        }
        int result = 0;
        if (!setting.names.isFlag()) {
            if (value.kind != FormValue::Identifier ||
                !FindName(setting.names, value.text, result)) {
                InvalidValue(value, qualified);
            }
            return QVariant(setting.type, &result);
        }
        if (value.kind != FormValue::Set) {
            InvalidValue(value, qualified);
        }
        // Elements are combined by OR: names with the values 1 and 4 give 5, a repeated name
        // changes nothing, and an empty set gives 0.
        for (const QString& item : value.items) {
            int element = 0;
            if (!FindName(setting.names, item, element)) {
                FailAtLine(value.line,
                           QStringLiteral("Invalid set element %1 for %2").arg(item, qualified));
            }
            result |= element;
        }
        return QVariant(setting.type, &result);
    }

    void BindEvent(const TEventSlot& slot, const FormProperty& property, const QString& qualified) {
        const FormValue& value = property.value;
        // A handler is a plain method name of this form; a dotted one, which the parser accepts as
        // an identifier, is refused.
        if (value.kind != FormValue::Identifier || value.text.contains(u'.')) {
            InvalidValue(value, qualified);
        }
        const QByteArray handler = value.text.toUtf8();
        const QMetaObject* formMeta = form_->metaObject();
        bool named = false;
        // Overloads share a name, so the search goes on past a method whose parameters do not fit.
        // Named records that the name was seen, which decides between the two errors after the
        // loop.
        for (int i = 0; i < formMeta->methodCount(); ++i) {
            const QMetaMethod method = formMeta->method(i);
            if (method.name() != handler) {
                continue;
            }
            named = true;
            // Each slot pointer is null when the event is not of that kind, so it is tested before
            // the method's parameters and before it is assigned through.
            if (slot.notify && HasNotifyForm(method)) {
                *slot.notify = NotifyHandler(form_, i);
                return;
            }
            if (slot.mouse && HasMouseForm(method)) {
                *slot.mouse = MouseHandler(form_, i);
                return;
            }
        }
        if (named) {
            FailAtLine(property.line, QStringLiteral("Method %1 does not have the parameters of %2")
                                          .arg(value.text, qualified));
        }
        FailAtLine(property.line, QStringLiteral("Method %1 not found").arg(value.text));
    }

    TForm* form_;
};

} // namespace

void ReadForm(TForm* form, const QString& description) {
    const FormObject root = ParseFormText(description);
    Loader(form).Apply(root);
}

// In a constructor, metaObject() gives the class whose constructor is running. The call therefore
// belongs in the constructor of the form's own class or later, since from a base constructor it
// would look for the base's resource.
void ReadFormResource(TForm* form) {
    const QString path =
        QStringLiteral(":/forms/%1.dfm").arg(QLatin1StringView(form->metaObject()->className()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No description has been read at this point, so this EReadError carries the resource path
        // and no line number.
        throw EReadError(QStringLiteral("Resource %1 not found").arg(path));
    }
    ReadForm(form, QString::fromUtf8(file.readAll()));
}
