#pragma once
// The text of a form description, read into a tree of objects and their
// settings without creating anything (FormReader applies the tree to a form):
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
// Values: integers (decimal, or hexadecimal after $), 'strings' (with '' for
// a quote, #NN for a character, + to join pieces over several lines),
// identifiers (True, clNavy, Font.Name) and sets ([fsBold, fsItalic]).
// Inherited and ordered objects, floating-point values, lists, collections
// and binary data are not supported. Whatever cannot be read is an
// EReadError whose message gives the line.

#include <QString>
#include <QStringList>

#include <vector>

// Throws the EReadError "Line <line>: <message>".
[[noreturn]] void FailAtLine(int line, const QString& message);

struct FormValue {
    enum Kind { Integer, String, Identifier, Set };
    Kind kind = Integer;
    qint64 integer = 0;
    QString text;      // string contents or identifier
    QStringList items; // the identifiers of a set
    int line = 0;

    // The value as a description writes it, for messages.
    QString Written() const;
};

struct FormProperty {
    QString path; // "Font.Color"
    FormValue value;
    int line = 0;
};

struct FormObject {
    QString name; // empty when the description gives none
    QString className;
    int line = 0;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
};

// Reads a whole description: one root object and nothing after it.
FormObject ParseFormText(const QString& text);
