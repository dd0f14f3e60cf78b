// Reading the text of a form description, on plain text: every kind of
// value, nesting and lines, and the text that cannot be read.

#include "vcl/FormText.h"
#include "vcl/System.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree as one line: name:Class@line{path=value@line; ... child ...}.
std::string Dump(const FormObject& object) {
    // Calls itself for the children, so one string comparison covers the whole tree. Properties
    // are written before children, whatever their order in the source, because the two are kept in
    // separate lists.
    std::string text = object.name.toStdString() + ':' + object.className.toStdString() + '@' +
                       std::to_string(object.line) + '{';
    for (const FormProperty& property : object.properties) {
        text += property.path.toStdString() + '=' + property.value.Written().toStdString();
        // The kind is written beside the value so that a value read as the wrong kind fails even
        // where its text looks right.
        switch (property.value.kind) {
        case FormValue::Integer:
            text += "(int)";
            break;
        case FormValue::String:
            text += "(str)";
            break;
        case FormValue::Identifier:
            text += "(id)";
            break;
        case FormValue::Set:
            text += "(set)";
            break;
        }
        text += '@' + std::to_string(property.line) + "; ";
    }
    for (const FormObject& child : object.children) {
        text += Dump(child) + ' ';
    }
    return text + '}';
}

TEST(FormText, ReadsEveryKindOfValueAndTheNesting) {
    const FormObject root = ParseFormText(R"(object Form1: TForm1
  Left = 369
  Top = -8
  Tag = $1F
  Caption = ' Planet''s #1 '#65'B' +
    'C'#$44
  Color = clGray
  Font.Style = [fsBold, fsItalic]
  Hint = []
  Align = alClient.Top
  OBJECT Panel1: TPanel
    object TButton
      OnClick = Button1Click
    End
  end
end
)");
    // The unnamed button appears with nothing before its colon. Written() puts quotes around the
    // string but does not double the one inside it.
    EXPECT_EQ(Dump(root), "Form1:TForm1@1{"
                          "Left=369(int)@2; "
                          "Top=-8(int)@3; "
                          "Tag=31(int)@4; "
                          "Caption=' Planet's #1 ABCD'(str)@5; "
                          "Color=clGray(id)@7; "
                          "Font.Style=[fsBold, fsItalic](set)@8; "
                          "Hint=[](set)@9; "
                          "Align=alClient.Top(id)@10; "
                          "Panel1:TPanel@11{"
                          ":TButton@12{OnClick=Button1Click(id)@13; } } }");
}

TEST(FormText, TakesAnEmptyObjectAndSpaceAroundEverything) {
    EXPECT_EQ(Dump(ParseFormText("\n\n  object  Form1 : TForm1\r\n\tend  \n\n")),
              "Form1:TForm1@3{}");
}

// One text that must fail, given whole with its own header, so the line in the message is counted
// directly in that text.
struct Unreadable {
    const char* name;
    const char* text;
    const char* message;
};

// Kept beside Unreadable so that GoogleTest's lookup finds it and shows the case name instead of
// raw bytes.
void PrintTo(const Unreadable& unreadable, std::ostream* out) {
    *out << unreadable.name;
}

class FormTextRejects : public ::testing::TestWithParam<Unreadable> {};

TEST_P(FormTextRejects, WithTheLineAndWhatIsWrong) {
    const Unreadable& c = GetParam();
    try {
        ParseFormText(QString::fromUtf8(c.text));
        FAIL() << "read";
    } catch (const EReadError& error) {
        // The complete message is compared, line number included, so any change to the parser's
        // wording has to be made here too.
        EXPECT_EQ(error.Message().toStdString(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormTextRejects,
    ::testing::Values(
        Unreadable{"MissingEnd", "object Form1: TForm1\n  Left = 1\n  object Button1: TButton\n",
                   "Line 4: 'end' expected for Button1"},
        Unreadable{"MissingValue", "object Form1: TForm1\n  Left = ]\nend\n",
                   "Line 2: Property value expected"},
        Unreadable{"MissingEquals", "object Form1: TForm1\n  Left 1\nend\n",
                   "Line 2: '=' expected"},
        Unreadable{"UnterminatedString", "object Form1: TForm1\n  Caption = 'abc\nend\n",
                   "Line 2: Unterminated string"},
        Unreadable{"FloatingPointValue", "object Form1: TForm1\n  Left = 1.5\nend\n",
                   "Line 2: Floating-point value 1.5 is not supported"},
        Unreadable{"NoObject", "Left = 1\n", "Line 1: 'object' expected"},
        Unreadable{"Empty", "", "Line 1: 'object' expected"},
        Unreadable{"TextAfterTheRoot", "object Form1: TForm1\nend\nobject Form2: TForm2\nend\n",
                   "Line 3: End of description expected"},
        Unreadable{"Inherited", "inherited Form1: TForm1\nend\n",
                   "Line 1: Inherited descriptions are not supported"},
        Unreadable{"OrderedObject", "object Form1: TForm1 [0]\nend\n",
                   "Line 1: Ordered objects are not supported"},
        Unreadable{"UnexpectedCharacter", "object Form1: TForm1\n  Left = @\nend\n",
                   "Line 2: Unexpected character '@'"},
        Unreadable{"HashWithoutCode", "object Form1: TForm1\n  Caption = #x\nend\n",
                   "Line 2: Character code expected after #"},
        Unreadable{"CharacterCodeOutOfRange", "object Form1: TForm1\n  Caption = #65536\nend\n",
                   "Line 2: Invalid character code #65536"},
        Unreadable{"PlusWithoutString", "object Form1: TForm1\n  Caption = 'a' + 1\nend\n",
                   "Line 2: String expected after +"},
        Unreadable{"List", "object Form1: TForm1\n  Lines = (\n    'a')\nend\n",
                   "Line 2: Lists, collections and binary data are not supported"},
        Unreadable{"BinaryData", "object Form1: TForm1\n  Data = {0A}\nend\n",
                   "Line 2: Lists, collections and binary data are not supported"}),
    [](const ::testing::TestParamInfo<Unreadable>& param) {
        // GoogleTest appends this to the test's name, so each case needs a unique name of letters
        // and digits.
        return std::string(param.param.name);
    });

} // namespace
