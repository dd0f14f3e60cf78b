#pragma once
// Builds a form from its description in the text form syntax:
//
//   object Form1: TForm1
//     Caption = ' A window'
//     Font.Height = -11
//     object Button1: TButton
//       Left = 8
//       OnClick = Button1Click
//     end
//   end
//
// The root object is the form itself and must name the form's class. Every
// nested object is a control created by class name, owned by the form and
// placed in the enclosing object; it is stored in the form's Qt property of
// the same name (a pointer field). Each setting is the Qt property of that
// name (Font.Color walks into the font); an event (OnClick, OnChange,
// OnMouseDown) is bound to the form's invokable method of that name, whose
// parameters must match the event's. Values: integers, 'strings' (with ''
// for a quote, #NN for a character, + to join), identifiers (True, False,
// colour and enumeration names) and sets ([fsBold, fsItalic]). Settings
// applied here raise no events.
//
// Anything the description names that the layer or the form does not know
// is an error: an EReadError whose message names it and gives the line.

#include <QString>

class TForm;

void ReadForm(TForm* form, const QString& description);

// Reads the description of the form's class from the resource
// ":/forms/<class name>.dfm".
void ReadFormResource(TForm* form);
