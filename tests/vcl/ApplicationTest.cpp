// The application object: the error box, exceptions raised in handlers,
// creating the main form from its resource, and the run to the end.

#include "Support.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

TEST(ExceptionBox, AddsAFullStopAfterALetterOrDigit) {
    const std::pair<QString, QString> cases[] = {
        {"Error", "Error."},  {"Error.", "Error."},
        {"Error ", "Error "}, {"", ""},
        {"42", "42."},        {"Why?", "Why?."},
        {"List:", "List:."},  {"(x)", "(x)"},
        {"a-", "a-"},         {"Ende\u00e4", "Ende\u00e4."},
    };
    for (const auto& [message, text] : cases) {
        EXPECT_EQ(ExceptionBoxText(message), text) << message.toStdString();
    }
}

struct BoxShown {
    QString caption;
    QString text;
};

// Watches for the application's modal error box as a user would see it:
// notes its caption and text and presses its OK button.
class ExceptionsInHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            shown.push_back({box->windowTitle(), box->text()});
            ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
            EXPECT_EQ(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        watch.start(1);
    }

    QTimer watch;
    std::vector<BoxShown> shown;
};

TEST_F(ExceptionsInHandlers, AreShownInTheBoxAndTheEventLoopGoesOn) {
    const auto form = LoadTestForm(R"(  object Button1: TButton
    OnClick = Button1Click
  end
)");
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {"the platform's exception", [] { throw Exception("Cannot create the sea"); },
         "Cannot create the sea."},
        {"empty message", [] { throw Exception(""); }, ""},
        {"standard exception", [] { throw std::runtime_error("bad state "); }, "bad state "},
        {"anything else", [] { throw 42; }, "Unknown exception."},
    };
    for (const Case& c : cases) {
        shown.clear();
        form->calls.clear();
        form->then = c.raise;
        // The click is delivered by a running event loop, which must go on
        // to deliver what comes after it.
        QEventLoop loop;
        bool later = false;
        QTimer::singleShot(0, form->Button1,
                           [&] { QTest::mouseClick(form->Button1, Qt::LeftButton); });
        QTimer::singleShot(0, &loop, [&] {
            later = true;
            loop.quit();
        });
        loop.exec();

        EXPECT_EQ(form->calls.size(), 1u) << c.what;
        EXPECT_TRUE(later) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].caption, "Quorrin") << c.what;
        EXPECT_EQ(shown[0].text, c.text) << c.what;
    }
}

TEST_F(ExceptionsInHandlers, AreCaughtWhereverAnEventIsDelivered) {
    const auto form = LoadTestForm(R"(  object PaintBox1: TPaintBox
    OnMouseDown = PaintBox1MouseDown
  end
  object TrackBar1: TTrackBar
    OnChange = TrackBar1Change
  end
)");
    form->then = [] { throw Exception("Out of fish"); };
    SendMouse(form.get(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(form.get(), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    QTest::keyClick(form->TrackBar1, Qt::Key_Right);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Out of fish.");
    EXPECT_EQ(shown[1].text, "Out of fish.");
    EXPECT_EQ(form->TrackBar1->Position(), 1);
}

TEST(EventExceptions, GoToTheInstalledHandlerWithTheirSender) {
    const auto form = LoadTestForm(R"(  object Button1: TButton
    OnClick = Button1Click
  end
)");
    std::vector<std::pair<TObject*, QString>> handled;
    const TEventExceptionHandler previous = SetEventExceptionHandler([&](TObject* sender) {
        try {
            throw;
        } catch (const Exception& exception) {
            handled.emplace_back(sender, exception.Message());
        }
    });
    form->then = [] { throw Exception("Out of sea"); };
    form->Button1->Click();
    // The application had installed its error box, which handles them again.
    SetEventExceptionHandler(previous);
    EXPECT_TRUE(previous);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].first, form->Button1);
    EXPECT_EQ(handled[0].second, "Out of sea");
}

TEST(Form, AClosedMainFormTellsItsHandlerAndStays) {
    const auto form = LoadTestForm("  Visible = True\n");
    ASSERT_TRUE(form->isVisible());
    int closed = 0;
    form->MakeMainForm([&] { ++closed; });
    EXPECT_FALSE(form->close());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(form->isVisible());
    // Any other form simply closes.
    const auto other = LoadTestForm("  Visible = True\n");
    EXPECT_TRUE(other->close());
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(closed, 1);
}

TEST(Application, CreateFormFailsForAFormWithoutADescription) {
    TTestForm previous(nullptr);
    TTestForm* form = &previous;
    try {
        Application->CreateForm(form);
        FAIL() << "created";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Resource :/forms/TTestForm.dfm not found");
    }
    EXPECT_EQ(form, nullptr);
    // The application keeps no half-made form: the test's own is the only one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &previous) {
            EXPECT_EQ(qobject_cast<TTestForm*>(window), nullptr);
        }
    }
}

// Ends the application: it runs last in this program.
TEST(Application, RunShowsTheMainFormAndEndsWhenItIsClosed) {
    TResourceForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(Application->FindComponent(form->Name()), form);
    EXPECT_EQ(form->windowTitle(), "Resource form");
    EXPECT_EQ(form->ButtonSecond->text(), "Second");
    EXPECT_FALSE(form->isVisible());

    bool shown = false;
    QWidget* focused = nullptr;
    bool terminatedInside = false;
    bool stillVisible = false;
    QTimer::singleShot(0, [&] {
        shown = form->isVisible();
        focused = form->focusWidget();
        form->close();
        // A handler that goes on delivering events sees the mark, and the
        // window stays until the loop of Run has ended.
        Application->ProcessMessages();
        terminatedInside = Application->Terminated();
        stillVisible = form->isVisible();
    });
    Application->Run();
    EXPECT_TRUE(shown);
    EXPECT_EQ(focused, form->EditFirst);
    EXPECT_TRUE(terminatedInside);
    EXPECT_TRUE(stillVisible);
    EXPECT_TRUE(Application->Terminated());
}

} // namespace
