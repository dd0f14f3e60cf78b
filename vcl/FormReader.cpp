#include "vcl/FormReader.h"

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

[[noreturn]] void Fail(int line, const QString& message) {
    throw EReadError(QStringLiteral("Line ") + QString::number(line) + QStringLiteral(": ") +
                     message);
}

// --- Reading the text ------------------------------------------------------

struct Token {
    enum Kind { End, Identifier, Integer, Float, String, Symbol };
    Kind kind = End;
    QString text; // identifier, symbol, string contents or number as written
    qint64 integer = 0;
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    Token Next() {
        SkipSpace();
        Token token;
        token.line = line_;
        if (position_ >= text_.size()) {
            return token;
        }
        const QChar c = text_[position_];
        if (c.isLetter() || c == u'_') {
            token.kind = Token::Identifier;
            const qsizetype start = position_;
            while (position_ < text_.size() &&
                   (text_[position_].isLetterOrNumber() || text_[position_] == u'_')) {
                ++position_;
            }
            token.text = text_.mid(start, position_ - start);
            return token;
        }
        if (c.isDigit() || c == u'$' ||
            ((c == u'-' || c == u'+') && position_ + 1 < text_.size() &&
             text_[position_ + 1].isDigit())) {
            return Number(token);
        }
        if (c == u'\'' || c == u'#') {
            return String(token);
        }
        if (QStringView(u"=:.[],()<>{}+").contains(c)) {
            token.kind = Token::Symbol;
            token.text = c;
            ++position_;
            return token;
        }
        Fail(line_, QStringLiteral("Unexpected character '%1'").arg(c));
    }

private:
    void SkipSpace() {
        while (position_ < text_.size() && text_[position_].isSpace()) {
            if (text_[position_] == u'\n') {
                ++line_;
            }
            ++position_;
        }
    }

    Token Number(Token& token) {
        const qsizetype start = position_;
        bool ok = false;
        if (text_[position_] == u'$') {
            ++position_;
            while (position_ < text_.size() && IsHexDigit(text_[position_])) {
                ++position_;
            }
            token.integer = text_.mid(start + 1, position_ - start - 1).toLongLong(&ok, 16);
        } else {
            ++position_;
            while (position_ < text_.size() && text_[position_].isDigit()) {
                ++position_;
            }
            bool isFloat = false;
            while (position_ < text_.size() &&
                   (text_[position_].isDigit() || text_[position_] == u'.' ||
                    text_[position_] == u'e' || text_[position_] == u'E')) {
                isFloat = true;
                ++position_;
            }
            if (isFloat) {
                token.kind = Token::Float;
                token.text = text_.mid(start, position_ - start);
                return token;
            }
            token.integer = text_.mid(start, position_ - start).toLongLong(&ok, 10);
        }
        token.text = text_.mid(start, position_ - start);
        if (!ok) {
            Fail(line_, QStringLiteral("Invalid number %1").arg(token.text));
        }
        token.kind = Token::Integer;
        return token;
    }

    // 'text' and #code pieces written next to each other make one string.
    Token String(Token& token) {
        token.kind = Token::String;
        while (position_ < text_.size()) {
            const QChar c = text_[position_];
            if (c == u'\'') {
                ++position_;
                for (;;) {
                    if (position_ >= text_.size() || text_[position_] == u'\n') {
                        Fail(token.line, QStringLiteral("Unterminated string"));
                    }
                    if (text_[position_] == u'\'') {
                        if (position_ + 1 < text_.size() && text_[position_ + 1] == u'\'') {
                            token.text += u'\'';
                            position_ += 2;
                            continue;
                        }
                        ++position_;
                        break;
                    }
                    token.text += text_[position_++];
                }
            } else if (c == u'#') {
                ++position_;
                Token code;
                if (position_ >= text_.size() ||
                    !(text_[position_].isDigit() || text_[position_] == u'$')) {
                    Fail(line_, QStringLiteral("Character code expected after #"));
                }
                Number(code);
                if (code.integer < 0 || code.integer > 0xFFFF) {
                    Fail(line_, QStringLiteral("Invalid character code #%1").arg(code.text));
                }
                token.text += QChar(static_cast<char16_t>(code.integer));
            } else {
                break;
            }
        }
        return token;
    }

    const QString& text_;
    qsizetype position_ = 0;
    int line_ = 1;
};

struct Value {
    enum Kind { Integer, String, Identifier, Set };
    Kind kind = Integer;
    qint64 integer = 0;
    QString text;      // string contents or identifier
    QStringList items; // the identifiers of a set
    int line = 0;

    QString Written() const {
        switch (kind) {
        case Integer:
            return QString::number(integer);
        case String:
            return u'\'' + text + u'\'';
        case Identifier:
            return text;
        case Set:
            return u'[' + items.join(QStringLiteral(", ")) + u']';
        }
        return {};
    }
};

struct PropertyNode {
    QString path; // "Font.Color"
    Value value;
    int line = 0;
};

struct ObjectNode {
    QString name;
    QString className;
    int line = 0;
    std::vector<PropertyNode> properties;
    std::vector<ObjectNode> children;
};

bool IsKeyword(const Token& token, const char* keyword) {
    return token.kind == Token::Identifier &&
           token.text.compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0;
}

bool IsSymbol(const Token& token, char16_t symbol) {
    return token.kind == Token::Symbol && token.text == QChar(symbol);
}

class Parser {
public:
    explicit Parser(const QString& text) : lexer_(text) { Advance(); }

    ObjectNode ParseDescription() {
        ObjectNode root = ParseObject();
        if (current_.kind != Token::End) {
            Fail(current_.line, QStringLiteral("End of description expected"));
        }
        return root;
    }

private:
    void Advance() { current_ = lexer_.Next(); }

    QString ExpectIdentifier(const char* what) {
        if (current_.kind != Token::Identifier) {
            Fail(current_.line, QStringLiteral("%1 expected").arg(QLatin1StringView(what)));
        }
        QString text = current_.text;
        Advance();
        return text;
    }

    void ExpectSymbol(char16_t symbol) {
        if (!IsSymbol(current_, symbol)) {
            Fail(current_.line, QStringLiteral("'%1' expected").arg(QChar(symbol)));
        }
        Advance();
    }

    ObjectNode ParseObject() {
        if (IsKeyword(current_, "inherited") || IsKeyword(current_, "inline")) {
            Fail(current_.line, QStringLiteral("Inherited descriptions are not supported"));
        }
        if (!IsKeyword(current_, "object")) {
            Fail(current_.line, QStringLiteral("'object' expected"));
        }
        ObjectNode node;
        node.line = current_.line;
        Advance();
        const QString first = ExpectIdentifier("Object name");
        if (IsSymbol(current_, u':')) {
            Advance();
            node.name = first;
            node.className = ExpectIdentifier("Class name");
        } else {
            node.className = first;
        }
        if (IsSymbol(current_, u'[')) {
            Fail(current_.line, QStringLiteral("Ordered objects are not supported"));
        }
        for (;;) {
            if (IsKeyword(current_, "end")) {
                Advance();
                return node;
            }
            if (IsKeyword(current_, "object") || IsKeyword(current_, "inherited") ||
                IsKeyword(current_, "inline")) {
                node.children.push_back(ParseObject());
                continue;
            }
            if (current_.kind == Token::End) {
                Fail(current_.line, QStringLiteral("'end' expected for %1").arg(node.name));
            }
            PropertyNode property;
            property.line = current_.line;
            property.path = ExpectIdentifier("Property name");
            while (IsSymbol(current_, u'.')) {
                Advance();
                property.path += u'.' + ExpectIdentifier("Property name");
            }
            ExpectSymbol(u'=');
            property.value = ParseValue();
            node.properties.push_back(std::move(property));
        }
    }

    Value ParseValue() {
        Value value;
        value.line = current_.line;
        switch (current_.kind) {
        case Token::Integer:
            value.kind = Value::Integer;
            value.integer = current_.integer;
            Advance();
            return value;
        case Token::String:
            value.kind = Value::String;
            value.text = current_.text;
            Advance();
            // A long string goes on over several lines joined by +.
            while (IsSymbol(current_, u'+')) {
                Advance();
                if (current_.kind != Token::String) {
                    Fail(current_.line, QStringLiteral("String expected after +"));
                }
                value.text += current_.text;
                Advance();
            }
            return value;
        case Token::Identifier:
            value.kind = Value::Identifier;
            value.text = current_.text;
            Advance();
            while (IsSymbol(current_, u'.')) {
                Advance();
                value.text += u'.' + ExpectIdentifier("Identifier");
            }
            return value;
        case Token::Float:
            Fail(current_.line,
                 QStringLiteral("Floating-point value %1 is not supported").arg(current_.text));
        case Token::Symbol:
            if (IsSymbol(current_, u'[')) {
                value.kind = Value::Set;
                Advance();
                if (!IsSymbol(current_, u']')) {
                    value.items << ExpectIdentifier("Set element");
                    while (IsSymbol(current_, u',')) {
                        Advance();
                        value.items << ExpectIdentifier("Set element");
                    }
                }
                ExpectSymbol(u']');
                return value;
            }
            if (IsSymbol(current_, u'(') || IsSymbol(current_, u'<') || IsSymbol(current_, u'{')) {
                Fail(current_.line, QStringLiteral("Lists, collections and binary data are "
                                                   "not supported"));
            }
            break;
        case Token::End:
            break;
        }
        Fail(current_.line, QStringLiteral("Property value expected"));
    }

    Lexer lexer_;
    Token current_;
};

// --- Names of values -------------------------------------------------------

// The identifiers that stand for the values of an enumeration, or for the
// elements of a set, that properties have.
struct NameTable {
    QMetaType type;
    bool isSet = false;
    std::vector<std::pair<QString, int>> names;
    std::function<QVariant(int)> make;

    bool Find(const QString& name, int& value) const {
        for (const auto& [entry, entryValue] : names) {
            if (entry == name) {
                value = entryValue;
                return true;
            }
        }
        return false;
    }
};

template <class E> NameTable EnumNames(std::initializer_list<std::pair<const char*, E>> names) {
    NameTable table;
    table.type = QMetaType::fromType<E>();
    for (const auto& [name, value] : names) {
        table.names.emplace_back(QString::fromLatin1(name), static_cast<int>(value));
    }
    table.make = [](int value) { return QVariant::fromValue(static_cast<E>(value)); };
    return table;
}

template <class E> NameTable SetNames(std::initializer_list<std::pair<const char*, E>> names) {
    NameTable table = EnumNames<E>(names);
    table.type = QMetaType::fromType<QFlags<E>>();
    table.isSet = true;
    table.make = [](int value) { return QVariant::fromValue(QFlags<E>::fromInt(value)); };
    return table;
}

const NameTable* NameTableFor(QMetaType type) {
    static const std::vector<NameTable> tables = {
        EnumNames<TShapeType>({{"stRectangle", stRectangle}, {"stEllipse", stEllipse}}),
        EnumNames<TTrackBarOrientation>({{"trHorizontal", trHorizontal}}),
        EnumNames<TTickMark>({{"tmBottomRight", tmBottomRight}, {"tmBoth", tmBoth}}),
        EnumNames<TTickStyle>({{"tsNone", tsNone}, {"tsAuto", tsAuto}}),
        SetNames<TFontStyle>({{"fsBold", fsBold},
                              {"fsItalic", fsItalic},
                              {"fsUnderline", fsUnderline},
                              {"fsStrikeOut", fsStrikeOut}}),
    };
    for (const NameTable& table : tables) {
        if (table.type == type) {
            return &table;
        }
    }
    return nullptr;
}

// --- Control classes -------------------------------------------------------

// The control classes a description may create, by class name.
struct ControlClass {
    const char* name;
    TControl* (*create)(TComponent* owner);
};

template <class T> TControl* Create(TComponent* owner) {
    return new T(owner);
}

constexpr std::array kControlClasses{
    ControlClass{"TPaintBox", Create<TPaintBox>}, ControlClass{"TShape", Create<TShape>},
    ControlClass{"TPanel", Create<TPanel>},       ControlClass{"TButton", Create<TButton>},
    ControlClass{"TEdit", Create<TEdit>},         ControlClass{"TTrackBar", Create<TTrackBar>},
};

const ControlClass* FindControlClass(const QString& name) {
    for (const ControlClass& entry : kControlClasses) {
        if (name == QLatin1StringView(entry.name)) {
            return &entry;
        }
    }
    return nullptr;
}

// --- Applying the description ----------------------------------------------

[[noreturn]] void InvalidValue(const Value& value, const QString& qualified) {
    Fail(value.line,
         QStringLiteral("Invalid property value %1 for %2").arg(value.Written(), qualified));
}

bool IsHandlerMethod(const QMetaMethod& method) {
    return (method.methodType() == QMetaMethod::Method ||
            method.methodType() == QMetaMethod::Slot) &&
           method.returnMetaType() == QMetaType::fromType<void>();
}

bool HasNotifyForm(const QMetaMethod& method) {
    return IsHandlerMethod(method) && method.parameterCount() == 1 &&
           method.parameterMetaType(0) == QMetaType::fromType<TObject*>();
}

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
    return [form = QPointer<QObject>(form), methodIndex](TObject* sender) {
        if (!form) {
            return;
        }
        void* arguments[] = {nullptr, &sender};
        form->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex, arguments);
    };
}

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

    bool Exists() const { return type.isValid(); }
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
    if (property.enclosingMetaObject()->className()[0] == 'Q') {
        return {};
    }
    return property;
}

Setting PropertySetting(QObject* target, const QString& name) {
    const QMetaProperty property = FindProperty(target, name);
    if (!property.isValid()) {
        return {};
    }
    Setting setting{property.metaType(), [=] { return property.read(target); }, {}};
    if (property.isWritable()) {
        setting.write = [=](const QVariant& value) { return property.write(target, value); };
    }
    return setting;
}

Setting ControlSetting(TControl* control, const QString& name) {
    const TControlSetting* shared = FindControlSetting(*control, name);
    if (!shared) {
        return PropertySetting(control->ComponentObject(), name);
    }
    Setting setting{shared->type, [=] { return shared->read(*control); }, {}};
    if (shared->write) {
        setting.write = [=](const QVariant& value) {
            shared->write(*control, value);
            return true;
        };
    }
    return setting;
}

class Loader {
public:
    explicit Loader(TForm* form) : form_(form) {}

    void Apply(const ObjectNode& root) {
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
    void ApplyRoot(const ObjectNode& root) {
        const QString formClass = QString::fromLatin1(form_->metaObject()->className());
        if (root.className != formClass) {
            Fail(root.line, QStringLiteral("Class %1 does not match the form's class %2")
                                .arg(root.className, formClass));
        }
        form_->SetName(root.name);
        form_->BeginLoading();
        for (const PropertyNode& property : root.properties) {
            SetProperty(form_, root.name, property);
        }
        for (const ObjectNode& child : root.children) {
            CreateControl(child, form_);
        }
    }

    void CreateControl(const ObjectNode& node, TWinControl* parent) {
        const ControlClass* controlClass = FindControlClass(node.className);
        if (!controlClass) {
            Fail(node.line, QStringLiteral("Class %1 not found").arg(node.className));
        }
        if (!node.name.isEmpty() &&
            (form_->FindComponent(node.name) || node.name == form_->Name())) {
            Fail(node.line, QStringLiteral("A component named %1 already exists").arg(node.name));
        }

        TControl* control = controlClass->create(form_);
        control->SetName(node.name);
        control->SetParent(parent);
        StoreField(node, control);
        for (const PropertyNode& property : node.properties) {
            SetProperty(control, node.name, property);
        }
        if (node.children.empty()) {
            return;
        }
        TWinControl* container = control->AsWinControl();
        if (!container) {
            Fail(node.children.front().line,
                 QStringLiteral("%1 cannot hold other controls").arg(node.name));
        }
        for (const ObjectNode& child : node.children) {
            CreateControl(child, container);
        }
    }

    void StoreField(const ObjectNode& node, TControl* control) {
        if (node.name.isEmpty()) {
            return;
        }
        const QString qualified = form_->Name() + u'.' + node.name;
        const QMetaProperty field = FindProperty(form_, node.name);
        if (!field.isValid()) {
            Fail(node.line, QStringLiteral("Field %1 does not exist").arg(qualified));
        }
        const QMetaType type = field.metaType();
        QObject* object = control->ComponentObject();
        const QMetaObject* fieldClass =
            (type.flags() & QMetaType::PointerToQObject) ? type.metaObject() : nullptr;
        if (!fieldClass || !object->metaObject()->inherits(fieldClass)) {
            Fail(node.line,
                 QStringLiteral("Field %1 cannot hold a %2").arg(qualified, node.className));
        }
        // A pointer to a Qt object class points at its QObject part.
        const QVariant value(type, &object);
        if (!field.write(form_, value)) {
            Fail(node.line, QStringLiteral("Field %1 cannot be set").arg(qualified));
        }
    }

    void SetProperty(TControl* control, const QString& objectName, const PropertyNode& property) {
        const QStringList parts = property.path.split(u'.');
        QString qualified = objectName + u'.' + parts.front();
        if (parts.size() == 1) {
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
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (!setting.Exists()) {
                Fail(property.line, QStringLiteral("Property %1 does not exist").arg(qualified));
            }
            if (!setting.HoldsSettings()) {
                Fail(property.line, QStringLiteral("Property %1 has no properties").arg(qualified));
            }
            QObject* inner = setting.read().value<QObject*>();
            if (!inner) {
                Fail(property.line, QStringLiteral("Property %1 is not set").arg(qualified));
            }
            qualified += u'.' + parts[i];
            setting = PropertySetting(inner, parts[i]);
        }
        if (!setting.Exists()) {
            Fail(property.line, QStringLiteral("Property %1 does not exist").arg(qualified));
        }
        if (!setting.write) {
            Fail(property.line, QStringLiteral("Property %1 is read-only").arg(qualified));
        }
        const QVariant value = Convert(setting.type, parts.back(), property.value, qualified);
        if (!setting.write(value)) {
            InvalidValue(property.value, qualified);
        }
    }

    static QVariant Convert(const QMetaType type, const QString& name, const Value& value,
                            const QString& qualified) {
        switch (type.id()) {
        case QMetaType::Bool:
            if (value.kind == Value::Identifier &&
                (value.text == u"True" || value.text == u"False")) {
                return QVariant(value.text == u"True");
            }
            InvalidValue(value, qualified);
        case QMetaType::Int: {
            if (value.kind == Value::Integer) {
                if (value.integer < std::numeric_limits<std::int32_t>::min() ||
                    value.integer > std::numeric_limits<std::int32_t>::max()) {
                    InvalidValue(value, qualified);
                }
                return QVariant(static_cast<int>(value.integer));
            }
            // Integer settings that take names: colours and character sets.
            int named = 0;
            if (value.kind == Value::Identifier &&
                ((name == u"Color" && IdentToColor(value.text, named)) ||
                 (name == u"Charset" && IdentToCharset(value.text, named)))) {
                return QVariant(named);
            }
            InvalidValue(value, qualified);
        }
        case QMetaType::QString:
            if (value.kind == Value::String) {
                return QVariant(value.text);
            }
            InvalidValue(value, qualified);
        default:
            break;
        }
        const NameTable* table = NameTableFor(type);
        if (!table) {
            Fail(value.line,
                 QStringLiteral("Property %1 cannot be set from a description").arg(qualified));
        }
        int result = 0;
        if (!table->isSet) {
            if (value.kind != Value::Identifier || !table->Find(value.text, result)) {
                InvalidValue(value, qualified);
            }
            return table->make(result);
        }
        if (value.kind != Value::Set) {
            InvalidValue(value, qualified);
        }
        for (const QString& item : value.items) {
            int element = 0;
            if (!table->Find(item, element)) {
                Fail(value.line,
                     QStringLiteral("Invalid set element %1 for %2").arg(item, qualified));
            }
            result |= element;
        }
        return table->make(result);
    }

    void BindEvent(const TEventSlot& slot, const PropertyNode& property, const QString& qualified) {
        const Value& value = property.value;
        if (value.kind != Value::Identifier || value.text.contains(u'.')) {
            InvalidValue(value, qualified);
        }
        const QByteArray handler = value.text.toUtf8();
        const QMetaObject* formMeta = form_->metaObject();
        bool named = false;
        for (int i = 0; i < formMeta->methodCount(); ++i) {
            const QMetaMethod method = formMeta->method(i);
            if (method.name() != handler) {
                continue;
            }
            named = true;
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
            Fail(property.line, QStringLiteral("Method %1 does not have the parameters of %2")
                                    .arg(value.text, qualified));
        }
        Fail(property.line, QStringLiteral("Method %1 not found").arg(value.text));
    }

    TForm* form_;
};

} // namespace

void ReadForm(TForm* form, const QString& description) {
    const ObjectNode root = Parser(description).ParseDescription();
    Loader(form).Apply(root);
}

void ReadFormResource(TForm* form) {
    const QString path =
        QStringLiteral(":/forms/%1.dfm").arg(QLatin1StringView(form->metaObject()->className()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EReadError(QStringLiteral("Resource %1 not found").arg(path));
    }
    ReadForm(form, QString::fromUtf8(file.readAll()));
}
