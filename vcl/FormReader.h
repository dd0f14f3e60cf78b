#pragma once
// Builds a form from its description (the text of FormText.h). The root
// object is the form itself and must name the form's class. Every nested
// object is a control created by class name, as its class publishes itself
// (TPublishedControl), owned by the form and placed in the enclosing object;
// it is stored in the form's Qt property of the same name (a pointer field).
// Each setting is a setting every control shares or the Qt property of that
// name (Font.Color walks into the font); an enumeration or a set takes the
// names its class publishes with Q_ENUM or Q_FLAG; an event (OnClick,
// OnChange, OnMouseDown) is bound to the form's invokable method of that
// name, whose parameters must match the event's. Settings applied here raise
// no events.
//
// Anything the description names that the layer or the form does not know
// is an error: an EReadError whose message names it and gives the line.

#include <QString>

class TForm;

void ReadForm(TForm* form, const QString& description);

// Reads the description of the form's class from the resource
// ":/forms/<class name>.dfm".
void ReadFormResource(TForm* form);
