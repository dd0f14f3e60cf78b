// The windowed controls as the user meets them: keys and clicks, focus
// order, and how a panel looks and holds its presses.

#include "Support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Button, ClicksByMouseAndKeyboardRaiseOnClick) {
    const auto form = LoadTestForm(R"(  object Button1: TButton
    OnClick = Button1Click
  end
)");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QTest::keyClick(form->Button1, Qt::Key_Enter);
    QTest::keyClick(form->Button1, Qt::Key_A);
    ASSERT_EQ(form->calls.size(), 4u);
    for (const HandlerCall& call : form->calls) {
        EXPECT_EQ(call.handler, "Button1Click");
        EXPECT_EQ(call.sender, form->Button1);
    }
}

TEST(TrackBar, KeysMoveItAndEveryMoveRaisesOnChange) {
    const auto form = LoadTestForm(R"(  object TrackBar1: TTrackBar
    Max = 9
    Position = 4
    OnChange = TrackBar1Change
  end
)");
    TTrackBar* bar = form->TrackBar1;
    struct Step {
        Qt::Key key;
        int position;
    };
    const Step steps[] = {
        {Qt::Key_Right, 5},    {Qt::Key_Down, 6},   {Qt::Key_PageDown, 8},
        {Qt::Key_PageDown, 9}, {Qt::Key_PageUp, 7}, {Qt::Key_Left, 6},
        {Qt::Key_Up, 5},       {Qt::Key_Home, 0},   {Qt::Key_End, 9},
    };
    std::size_t changes = 0;
    for (const Step& step : steps) {
        QTest::keyClick(bar, step.key);
        EXPECT_EQ(bar->Position(), step.position) << step.key;
        ++changes;
        ASSERT_EQ(form->calls.size(), changes) << step.key;
        EXPECT_EQ(form->calls.back().sender, bar);
    }
    // At the end already: no move, no change.
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(form->calls.size(), changes);
    // The program's own settings raise none either.
    bar->SetPosition(2);
    bar->SetMax(1);
    EXPECT_EQ(bar->Position(), 1);
    EXPECT_EQ(form->calls.size(), changes);
}

TEST(TabOrder, WalksEachParentsControlsDepthFirstInTabOrder) {
    // Described in another order than the tab order, as a designer leaves it.
    const auto form = LoadTestForm(R"(  object Panel2: TPanel
    TabOrder = 3
    object Button2: TButton
      TabOrder = 1
    end
    object Panel1: TPanel
      TabOrder = 2
    end
    object Button1: TButton
      TabOrder = 0
    end
  end
  object Edit2: TEdit
    TabOrder = 4
  end
  object Edit1: TEdit
    TabOrder = 0
  end
  object TrackBar1: TTrackBar
    TabOrder = 1
  end
  object Shape1: TShape
  end
)");
    EXPECT_EQ(form->Panel2->TabOrder(), 2);
    EXPECT_EQ(form->Edit2->TabOrder(), 3);
    form->Show();
    ASSERT_EQ(form->focusWidget(), form->Edit1);
    const QWidget* expected[] = {form->TrackBar1, form->Button1, form->Button2,
                                 form->Edit2,     form->Edit1,   form->TrackBar1};
    for (const QWidget* next : expected) {
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(form->focusWidget(), next) << next->objectName().toStdString();
    }
    QTest::keyClick(form->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(form->focusWidget(), form->Edit1);
}

// A new text repaints only the text area of the box: after many texts of
// every length, longer and shorter, with the box with and without the focus,
// the window shows exactly what a repaint of the whole window draws.
TEST(Edit, NewTextsShowAsAWholeRepaintDrawsThem) {
    const auto form = LoadTestForm(R"(  Color = clGray
  object Edit1: TEdit
    Left = 10
    Top = 10
    Width = 113
    Height = 32
    Color = clSilver
    Font.Height = -19
    Text = '   Iterations'
    TabOrder = 0
  end
  object Edit2: TEdit
    Left = 10
    Top = 60
    Width = 60
    Height = 25
    TabOrder = 1
  end
)");
    form->SetBounds(0, 0, 200, 120);
    ShowAndSettle(form.get());
    const QImage before = Shown(form.get());
    for (int n = 0; n < 300; ++n) {
        // Lengths from one to twelve digits, growing and shrinking.
        const QString text = QString::number((n * 7919LL) % 1000000000000LL >> (n % 40));
        form->Edit1->SetText(text);
        form->Edit2->SetText(text);
        Application->ProcessMessages();
        if (n % 50 == 0) {
            const QImage shown = Shown(form.get());
            form->repaint();
            ASSERT_EQ(shown, Shown(form.get())) << "after text " << n;
        }
    }
    form->Edit1->SetText("12");
    form->Edit2->SetText("0");
    const QImage shown = Shown(form.get());
    EXPECT_NE(shown, before);
    form->repaint();
    EXPECT_EQ(shown, Shown(form.get()));
}

TEST(Panel, ShowsItsColourInARaisedBevelAndKeepsItsPresses) {
    const auto form = LoadTestForm(R"(  Color = clGray
  object PaintBox1: TPaintBox
    Left = 0
    Top = 0
    Width = 100
    Height = 100
    OnMouseDown = PaintBox1MouseDown
  end
  object Panel1: TPanel
    Left = 10
    Top = 20
    Width = 50
    Height = 40
    Color = clNavy
  end
)");
    const QImage image = Grab(form.get());
    const QRgb light = ColorToRgb(clBtnHighlight);
    const QRgb dark = ColorToRgb(clBtnShadow);
    ASSERT_NE(light, dark);
    EXPECT_EQ(image.pixel(10, 20), light);
    EXPECT_EQ(image.pixel(10, 58), light);
    EXPECT_EQ(image.pixel(58, 20), light);
    EXPECT_EQ(image.pixel(10, 59), dark);
    EXPECT_EQ(image.pixel(59, 20), dark);
    EXPECT_EQ(image.pixel(59, 59), dark);
    EXPECT_EQ(image.pixel(11, 21), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(58, 58), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(9, 20), qRgb(128, 128, 128));

    // A press on the panel does not reach the paint box beneath it.
    SendMouse(form->Panel1, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(form->Panel1, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(form->calls.empty());
    EXPECT_EQ(form->Panel1->focusPolicy(), Qt::NoFocus);
}

} // namespace
