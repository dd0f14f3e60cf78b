#include "vcl/System.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) {
        owner_->components_.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    // A component may destroy others while it goes (a panel takes its
    // buttons with it), so the list is read afresh on every turn.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
}

void TComponent::SetName(const QString& name) {
    name_ = name;
    if (QObject* object = ComponentObject()) {
        object->setObjectName(name);
    }
}

TComponent* TComponent::FindComponent(const QString& name) const {
    for (TComponent* component : components_) {
        if (component->name_ == name) {
            return component;
        }
    }
    return nullptr;
}

Exception::Exception(const QString& message) : message_(message), what_(message.toStdString()) {}

Exception::Exception(const char* message) : Exception(QString::fromUtf8(message)) {}
