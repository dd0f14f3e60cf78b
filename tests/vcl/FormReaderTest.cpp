// Building a form from its description: values of every kind, fields,
// parents, events, and the rejection of every name the layer or the form
// does not know.

#include "Support.h"

#include "vcl/FormReader.h"

#include <QTest>

#include <gtest/gtest.h>

// Published as a program publishes a control of its own.
const TPublishedControl<TTestGauge> publishedTestGauge;

namespace {

const char* const kEveryKindOfValue = R"(  Left = 369
  Top = 308
  Width = 829
  Height = 579
  Caption = ' Planet''s #1 '#65'B' +
    'C'
  Color = clGray
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object PaintBox1: TPaintBox
    Left = 32
    Top = 32
    Width = 500
    Height = 500
    OnMouseDown = PaintBox1MouseDown
  end
  object Shape1: TShape
    Left = 560
    Top = 32
    Width = 65
    Height = 65
    Brush.Color = clRed
    Pen.Color = clMaroon
    Shape = stEllipse
    Visible = False
  end
  object Panel1: TPanel
    Left = 552
    Top = 136
    Width = 210
    Height = 50
    Caption = 'Dead'
    Color = clNavy
    TabOrder = 1
    object Button1: TButton
      Left = 9
      Top = 9
      Width = 193
      Height = 33
      Caption = 'Empty the Sea'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clLime
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsBold, fsItalic]
      ParentFont = False
      TabOrder = 0
      OnClick = Button1Click
    end
  end
  object Edit1: TEdit
    Left = -5
    Top = 496
    Width = 113
    Height = 32
    Color = clSilver
    TabOrder = 0
    Text = '   Iterations'
  end
  object TrackBar1: TTrackBar
    Left = 552
    Top = 360
    Width = 145
    Height = 25
    Max = 9
    Orientation = trHorizontal
    Frequency = 1
    Position = 3
    SelEnd = 0
    SelStart = 0
    TabOrder = 2
    TickMarks = tmBoth
    TickStyle = tsNone
    OnChange = TrackBar1Change
  end
)";

// One load covers the value kinds together: integers, strings, colours, enumerations, sets,
// booleans, dotted inner properties, nested objects and event handlers. The checks run from the
// form down to its controls, then ownership, and last the events, because the event checks count
// calls recorded on the same form.
TEST(FormReader, AppliesEveryKindOfValue) {
    const auto form = LoadTestForm(kEveryKindOfValue);

    EXPECT_EQ(form->Name(), "Form1");
    // The caption is joined from several pieces. The doubled quote gives one quote, the #1 inside
    // the quotes stays plain text, #65 outside them is the character A, and the plus sign carries
    // the string on to the next line, where 'C' completes ABC.
    EXPECT_EQ(form->windowTitle(), " Planet's #1 ABC");
    EXPECT_EQ(form->Left(), 369);
    EXPECT_EQ(form->Top(), 308);
    // Width and Height read back the outer numbers as written, while Qt's size() is the inner
    // area: 829 - 8 = 821 across and 579 - 27 = 552 down.
    EXPECT_EQ(form->Width(), 829);
    EXPECT_EQ(form->Height(), 579);
    // The outer size less the frame and the caption bar.
    EXPECT_EQ(form->size(), QSize(821, 552));
    EXPECT_EQ(form->Color(), clGray);
    // The negative height is kept as written. It reaches Qt as a pixel size without the sign, as
    // the 11 expected of Edit1 further down shows.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font()->Style(), TFontStyles());
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_EQ(form->TextHeight(), 13);
    // The description never mentions Visible, and reading it does not show the form by itself.
    EXPECT_FALSE(form->isVisible());

    // The reader stores each named object in the form's member of the same name. ASSERT rather
    // than EXPECT ends the test on a null member, before the lines below would dereference it.
    ASSERT_NE(form->PaintBox1, nullptr);
    EXPECT_EQ(form->PaintBox1->Parent(), form.get());
    EXPECT_EQ(form->PaintBox1->BoundsRect(), QRect(32, 32, 500, 500));

    ASSERT_NE(form->Shape1, nullptr);
    EXPECT_EQ(form->Shape1->Shape(), stEllipse);
    // Visible = False is applied to the control itself, so this differs from a control that is
    // hidden merely because its form is not shown.
    EXPECT_FALSE(form->Shape1->Visible());
    EXPECT_EQ(form->Shape1->Brush()->Color(), clRed);
    EXPECT_EQ(form->Shape1->Pen()->Color(), clMaroon);

    ASSERT_NE(form->Panel1, nullptr);
    EXPECT_EQ(form->Panel1->Parent(), form.get());
    EXPECT_EQ(form->Panel1->Caption(), "Dead");
    EXPECT_EQ(form->Panel1->Color(), clNavy);
    EXPECT_EQ(form->Panel1->geometry(), QRect(552, 136, 210, 50));

    ASSERT_NE(form->Button1, nullptr);
    // Nesting in the text decides the parent: Button1 is written inside Panel1, so both the Parent
    // property and Qt's parentWidget() must name the panel. Its position 9, 9 is therefore counted
    // from the panel's corner, not from the form's.
    EXPECT_EQ(form->Button1->Parent(), form->Panel1);
    EXPECT_EQ(form->Button1->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Button1->geometry(), QRect(9, 9, 193, 33));
    EXPECT_EQ(form->Button1->text(), "Empty the Sea");
    // ParentFont = False comes after the Font lines in the text, so applying it must leave the
    // font just set untouched. The checks that follow would fail if it brought the form's font
    // back.
    EXPECT_FALSE(form->Button1->ParentFont());
    EXPECT_EQ(form->Button1->font().pixelSize(), 19);
    EXPECT_EQ(form->Button1->font().family(), "MS Sans Serif");
    EXPECT_TRUE(form->Button1->font().bold());
    EXPECT_TRUE(form->Button1->font().italic());
    // Font.Color has no place in a QFont, so the colour is looked for in the palette's text role
    // for buttons.
    EXPECT_EQ(form->Button1->palette().color(QPalette::ButtonText), QColor(0, 255, 0));

    ASSERT_NE(form->Edit1, nullptr);
    // A negative position is legal and is not clamped to the form's edge.
    EXPECT_EQ(form->Edit1->geometry(), QRect(-5, 496, 113, 32));
    EXPECT_EQ(form->Edit1->text(), "   Iterations");
    // An edit paints its background with the Base role, so that is where Color = clSilver has to
    // arrive.
    EXPECT_EQ(form->Edit1->palette().color(QPalette::Base), QColor(192, 192, 192));
    // No font of its own: the form's.
    EXPECT_TRUE(form->Edit1->ParentFont());
    // The form's Font.Height of -11 gives 11 pixels here.
    EXPECT_EQ(form->Edit1->font().pixelSize(), 11);

    ASSERT_NE(form->TrackBar1, nullptr);
    // Min is not in the description, so this is the control's own default, left alone by the
    // reader. The same holds for the page step of 2 checked below.
    EXPECT_EQ(form->TrackBar1->Min(), 0);
    EXPECT_EQ(form->TrackBar1->Max(), 9);
    EXPECT_EQ(form->TrackBar1->Position(), 3);
    EXPECT_EQ(form->TrackBar1->orientation(), Qt::Horizontal);
    // TickMarks and TickStyle are separate settings that share one Qt property. With tsNone the
    // slider shows no ticks, yet the stored tmBoth must still read back.
    EXPECT_EQ(form->TrackBar1->TickMarks(), tmBoth);
    EXPECT_EQ(form->TrackBar1->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(form->TrackBar1->pageStep(), 2);

    // The form owns every control.
    EXPECT_EQ(form->FindComponent("PaintBox1"), form->PaintBox1);
    EXPECT_EQ(form->FindComponent("Shape1"), form->Shape1);
    EXPECT_EQ(form->FindComponent("Panel1"), form->Panel1);
    // Button1 is found through the form although its parent is Panel1: ownership and parentage are
    // separate.
    EXPECT_EQ(form->FindComponent("Button1"), form->Button1);
    EXPECT_EQ(form->FindComponent("Edit1"), form->Edit1);
    EXPECT_EQ(form->FindComponent("TrackBar1"), form->TrackBar1);
    // Settings applied from the description raise no events.
    Application->ProcessMessages();
    // ProcessMessages runs first so that a call put off until the event loop would be recorded
    // too. The track bar is the telling case, since its Position is set and it has an OnChange
    // handler. This check must stay ahead of the clicks below, which add to the same list.
    EXPECT_TRUE(form->calls.empty());
    // The events are bound to the form's handlers.
    form->Button1->Click();
    form->PaintBox1->MouseDown(mbLeft, {}, 1, 2);
    // An exact count also rules out stray calls, and the assertion guards the two indexed reads
    // after it.
    ASSERT_EQ(form->calls.size(), 2u);
    EXPECT_EQ(form->calls[0].handler, "Button1Click");
    EXPECT_EQ(form->calls[1].handler, "PaintBox1MouseDown");
}

// A control class of the program's own is created by its published name,
// and its enumeration and set take their published names, with nothing in
// the reader naming either.
TEST(FormReader, CreatesAPublishedControlOfTheProgramsOwn) {
    // Gauge1 goes into a form member, while the second object gives just a class and no name. A
    // named object without a matching member is rejected, as the UnknownField case shows, but an
    // unnamed one needs none.
    const auto form = LoadTestForm(R"(  object Gauge1: TTestGauge
    Left = 3
    Kind = gkPie
    Options = [goFrame, goTicks]
  end
  object TTestGauge
    Kind = gkNeedle
    Options = []
  end
)");
    ASSERT_NE(form->Gauge1, nullptr);
    EXPECT_EQ(form->Gauge1->Parent(), form.get());
    EXPECT_EQ(form->Gauge1->Left(), 3);
    EXPECT_EQ(form->Gauge1->kind, TTestGauge::gkPie);
    EXPECT_EQ(form->Gauge1->options, TTestGauge::goFrame | TTestGauge::goTicks);
    // The unnamed one is created and owned all the same.
    const auto* unnamed = dynamic_cast<TTestGauge*>(form->FindComponent(""));
    // The cast yields null both when no component has the empty name and when the one found is of
    // another class, so this one check covers both.
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->Parent(), form.get());
    EXPECT_EQ(unnamed->kind, TTestGauge::gkNeedle);
    EXPECT_EQ(unnamed->options, TTestGauge::TGaugeOptions());
}

// Following the form has to go on after loading, not just copy the font once. Edit1 and Panel1
// have no font lines and take the new height of -15, the edit as 15 pixels. Button1 has ParentFont
// = False and stays at 19.
TEST(FormReader, ControlsWithoutAFontOfTheirOwnFollowTheForm) {
    const auto form = LoadTestForm(kEveryKindOfValue);
    form->Font()->SetHeight(-15);
    EXPECT_EQ(form->Edit1->font().pixelSize(), 15);
    EXPECT_EQ(form->Panel1->Font()->Height(), -15);
    EXPECT_EQ(form->Button1->font().pixelSize(), 19);
}

// One bad description. The name becomes the last part of the test's name, the body goes between
// the root's header and end, and the message is a piece of the expected error, which may leave out
// the line number.
struct Rejected {
    const char* name;
    const char* body;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Rejected. Without it a failing case would be printed as raw bytes.
void PrintTo(const Rejected& rejected, std::ostream* out) {
    *out << rejected.name;
}

class FormReaderRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(FormReaderRejects, WithAMessageNamingIt) {
    const Rejected& c = GetParam();
    TTestForm form(nullptr);
    try {
        ReadForm(&form, FormDescription(c.body));
        // FAIL returns from the test at once, so an accepted description is reported here and the
        // visibility check below is not reached.
        FAIL() << "accepted";
    } catch (const EReadError& error) {
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.message)))
            << error.Message().toStdString();
    }
    EXPECT_FALSE(form.isVisible()) << "a form whose description failed is not shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderRejects,
    ::testing::Values(
        Rejected{"UnknownClass", "  object Foo1: TFoo\n  end\n", "Line 2: Class TFoo not found"},
        Rejected{"UnknownProperty", "  Visible = True\n  Bogus = 1\n",
                 "Line 3: Property Form1.Bogus does not exist"},
        Rejected{"UnknownPropertyOfAControl", "  object Button1: TButton\n    Text = 'x'\n  end\n",
                 "Line 3: Property Button1.Text does not exist"},
        Rejected{"TabOrderOfAGraphicControl",
                 "  object PaintBox1: TPaintBox\n    TabOrder = 1\n  end\n",
                 "Line 3: Property PaintBox1.TabOrder does not exist"},
        Rejected{"QtsOwnProperty", "  enabled = False\n",
                 "Line 2: Property Form1.enabled does not exist"},
        Rejected{"UnknownInnerProperty", "  Font.Weight = 3\n",
                 "Property Form1.Font.Weight does not exist"},
        Rejected{"InnerPropertyOfAPlainValue", "  Caption.Length = 3\n",
                 "Property Form1.Caption has no properties"},
        Rejected{"UnknownField", "  object Button9: TButton\n  end\n",
                 "Field Form1.Button9 does not exist"},
        Rejected{"FieldOfAnotherClass", "  object Button1: TEdit\n  end\n",
                 "Field Form1.Button1 cannot hold a TEdit"},
        Rejected{"UnknownHandler", "  object Button1: TButton\n    OnClick = NoSuchClick\n  end\n",
                 "Line 3: Method NoSuchClick not found"},
        Rejected{"MouseHandlerForAClick",
                 "  object Button1: TButton\n    OnClick = PaintBox1MouseDown\n  end\n",
                 "Method PaintBox1MouseDown does not have the parameters of Button1.OnClick"},
        Rejected{"HandlerOfNoEventsForm",
                 "  object Button1: TButton\n    OnClick = CountClick\n  end\n",
                 "Method CountClick does not have the parameters of Button1.OnClick"},
        Rejected{"ClickHandlerForAMousePress",
                 "  object PaintBox1: TPaintBox\n    OnMouseDown = Button1Click\n  end\n",
                 "Method Button1Click does not have the parameters of PaintBox1.OnMouseDown"},
        Rejected{"EventTheControlDoesNotHave",
                 "  object Edit1: TEdit\n    OnClick = Button1Click\n  end\n",
                 "Property Edit1.OnClick does not exist"},
        Rejected{"UnknownColour", "  Color = clPurplish\n",
                 "Invalid property value clPurplish for Form1.Color"},
        Rejected{"ColourNameForANumber", "  Left = clRed\n",
                 "Invalid property value clRed for Form1.Left"},
        Rejected{"UnknownEnumerationValue", "  object Shape1: TShape\n    Shape = stStar\n  end\n",
                 "Invalid property value stStar for Shape1.Shape"},
        Rejected{"UnknownSetElement", "  Font.Style = [fsBold, fsHeavy]\n",
                 "Invalid set element fsHeavy for Form1.Font.Style"},
        Rejected{"QualifiedEnumerationValue",
                 "  object Shape1: TShape\n    Shape = TShape.stEllipse\n  end\n",
                 "Invalid property value TShape.stEllipse for Shape1.Shape"},
        Rejected{"SetForAnEnumeration", "  object Shape1: TShape\n    Shape = [stEllipse]\n  end\n",
                 "Invalid property value [stEllipse] for Shape1.Shape"},
        Rejected{"EnumerationValueForASet", "  Font.Style = fsBold\n",
                 "Invalid property value fsBold for Form1.Font.Style"},
        Rejected{"UnknownValueOfAPublishedEnumeration",
                 "  object Gauge1: TTestGauge\n    Kind = gkDial\n  end\n",
                 "Line 3: Invalid property value gkDial for Gauge1.Kind"},
        Rejected{"UnknownElementOfAPublishedSet",
                 "  object Gauge1: TTestGauge\n    Options = [goTicks, gkNeedle]\n  end\n",
                 "Line 3: Invalid set element gkNeedle for Gauge1.Options"},
        Rejected{"UnknownBoolean", "  OldCreateOrder = Yes\n",
                 "Invalid property value Yes for Form1.OldCreateOrder"},
        Rejected{"NumberForAString", "  Caption = 12\n",
                 "Invalid property value 12 for Form1.Caption"},
        Rejected{"StringForANumber", "  Left = '12'\n",
                 "Invalid property value '12' for Form1.Left"},
        Rejected{"NumberOutOfRange", "  Left = 4294967296\n",
                 "Invalid property value 4294967296 for Form1.Left"},
        Rejected{"ControlInsideAGraphicControl",
                 "  object PaintBox1: TPaintBox\n    object Button1: TButton\n    end\n  end\n",
                 "Line 3: PaintBox1 cannot hold other controls"},
        Rejected{"TwoControlsOfOneName",
                 "  object Button1: TButton\n  end\n  object Button1: TButton\n  end\n",
                 "Line 4: A component named Button1 already exists"},
        Rejected{"MissingEnd", "  Left = 1\n  object Button1: TButton\n",
                 "Line 5: 'end' expected for Form1"},
        Rejected{"MissingValue", "  Left = ]\n", "Line 2: Property value expected"},
        Rejected{"UnterminatedString", "  Caption = 'abc\n", "Line 2: Unterminated string"},
        Rejected{"FloatingPointValue", "  Left = 1.5\n",
                 "Floating-point value 1.5 is not supported"}),
    [](const ::testing::TestParamInfo<Rejected>& param) { return std::string(param.param.name); });

// The whole text is passed here, header included, because the header is what is wrong. The class
// named there must match the class of the form being filled.
TEST(FormReader, RejectsARootOfAnotherClass) {
    TTestForm form(nullptr);
    try {
        ReadForm(&form, "object Form1: TOtherForm\nend\n");
        FAIL() << "accepted";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(),
                  "Line 1: Class TOtherForm does not match the form's class TTestForm");
    }
}

// Real mouse events are sent here, where the first test calls Click and MouseDown directly, so the
// way from Qt's event to the handler is covered as well.
TEST(FormReader, BoundEventsReachTheFormsHandlers) {
    const auto form = LoadTestForm(kEveryKindOfValue);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // The press goes to the form, in the form's coordinates, and must be passed on to the paint
    // box lying there. With the box at 32, 32 the handler receives 40 - 32 = 8 and 50 - 32 = 18.
    SendMouse(form.get(), QEvent::MouseButtonPress, {40, 50}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(form.get(), QEvent::MouseButtonRelease, {40, 50}, Qt::LeftButton, Qt::NoButton);

    // Two calls are expected from a click, a press and a release: the description binds no handler
    // to the paint box's release.
    ASSERT_EQ(form->calls.size(), 2u);
    EXPECT_EQ(form->calls[0].handler, "Button1Click");
    EXPECT_EQ(form->calls[0].sender, form->Button1);
    EXPECT_EQ(form->calls[1].handler, "PaintBox1MouseDown");
    EXPECT_EQ(form->calls[1].sender, form->PaintBox1);
    EXPECT_EQ(form->calls[1].button, mbLeft);
    EXPECT_EQ(form->calls[1].shift, TShiftState(ssLeft));
    EXPECT_EQ(form->calls[1].x, 8);
    EXPECT_EQ(form->calls[1].y, 18);
}

TEST(FormReader, LaterSiblingsLieAbove) {
    // In form coordinates Panel1 covers 10 to 60 both ways, its button 15 to 55 and Panel2 40 to
    // 90, so the three overlap between 40 and 55.
    const auto form = LoadTestForm(R"(  Color = clGray
  object PaintBox1: TPaintBox
    Left = 0
    Top = 0
    Width = 100
    Height = 100
  end
  object Panel1: TPanel
    Left = 10
    Top = 10
    Width = 50
    Height = 50
    Color = clNavy
    object Button1: TButton
      Left = 5
      Top = 5
      Width = 40
      Height = 40
    end
  end
  object Panel2: TPanel
    Left = 40
    Top = 40
    Width = 50
    Height = 50
    Color = clRed
  end
)");
    // Panel2 covers the part of Panel1 and its button that it shares.
    EXPECT_EQ(form->childAt(45, 45), form->Panel2);
    // At 30, 30 the button is clear of Panel2, which starts at 40. At 12, 12 the point lies in the
    // five-pixel margin between Panel1's edge and its button.
    EXPECT_EQ(form->childAt(30, 30), form->Button1);
    EXPECT_EQ(form->childAt(12, 12), form->Panel1);
    // The paint box lies beneath every windowed control.
    form->PaintBox1->Canvas()->Brush()->SetColor(clLime);
    // Rectangle draws its outline with the pen and its inside with the brush, so both are set to
    // give one even colour.
    form->PaintBox1->Canvas()->Pen()->SetColor(clLime);
    form->PaintBox1->Canvas()->Rectangle(0, 0, 100, 100);
    const QImage image = Grab(form.get());
    // The point 5, 5 is outside both panels and shows the paint box. At 70, 70 there is just
    // Panel2 above it, and 12, 30 falls in Panel1's margin left of the button. A box painted over
    // the panels would turn these last two lime.
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(70, 70), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(12, 30), qRgb(0, 0, 128));
}

} // namespace
