#pragma once
// The base of everything in the platform layer: objects, ownership, exceptions.

#include <QObject>
#include <QString>

#include <exception>
#include <string>
#include <vector>

// Every object that can raise an event is a Qt object; handlers receive it as Sender.
using TObject = QObject;
using String = QString;

// A component is owned by another component, which destroys it when it is
// destroyed itself: the application owns its forms, a form owns its controls.
// Controls are also Qt objects (widgets or plain QObjects); the owner only
// decides lifetime, the Qt object tree only decides painting and input.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name);

    TComponent* FindComponent(const QString& name) const;

    // The Qt object that stands for this component, if it has one.
    virtual QObject* ComponentObject() { return nullptr; }

protected:
    // Destroys every owned component, last created first.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    QString name_;
};

// The family of exceptions that the application shows in its error box.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message);
    explicit Exception(const char* message);
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// A form description that cannot be read or applied.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
