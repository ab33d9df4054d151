// The labels of every form, as the class library draws them: the caption as plain
// text from the top of the box, so a caption with markup shows its characters and the
// editor's two-line result shows its first line from the top.

#include "feed_list_forms.h"
#include "gui_support.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "platform/boxes.h"
#include "platform/controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::FeedListForms;

class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form5_ = std::make_unique<TForm5>();
        Form5 = form5_.get();
        forms_.CreateEditor("[sito]\r\nurl=\r\n\r\n[urls]\r\n");
    }

    void TearDown() override
    {
        form5_.reset();
        Form5 = nullptr;
    }

    // What the label shows, drawn on its own at its size.
    static QImage Shown(QLabel* label)
    {
        QImage image(label->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    FeedListForms forms_;
    std::unique_ptr<TForm5> form5_;
    testing_support::BoxRecorder boxes_;
};

TEST_F(LabelsTest, EveryLabelShowsPlainTextFromTheTop)
{
    struct Form {
        const char* name;
        QWidget* form;
        Qt::Alignment horizontal;
        int labels;
    };
    const std::vector<Form> forms = {
        { "main menu", forms_.form1.get(), Qt::AlignHCenter, 3 }, // centred under their pictures
        { "feed choice", forms_.form2.get(), Qt::AlignLeft, 1 },
        { "editor", forms_.form4.get(), Qt::AlignLeft, 3 },
        { "titles", form5_.get(), Qt::AlignLeft, 1 },
    };
    for (const Form& f : forms) {
        int labels = 0;
        for (QLabel* label : f.form->findChildren<QLabel*>()) {
            if (qobject_cast<platform::TImage*>(label) || label->objectName().startsWith(QLatin1String("qt_")))
                continue;
            ++labels;
            const std::string where = std::string(f.name) + " " + label->objectName().toStdString();
            EXPECT_NE(qobject_cast<platform::TLabel*>(label), nullptr) << where;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << where;
            EXPECT_EQ(label->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop) << where;
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, f.horizontal) << where;
        }
        EXPECT_EQ(labels, f.labels) << f.name;
    }
}

// A caption with markup, as a language file may give it, shows its characters.
TEST_F(LabelsTest, ACaptionWithMarkupShowsItsCharacters)
{
    for (QLabel* label : { static_cast<QLabel*>(forms_.form1->Label1), static_cast<QLabel*>(forms_.form4->risult) }) {
        const std::string where = label->objectName().toStdString();
        label->setText(QStringLiteral("<b>x</b>"));
        const QImage markup = Shown(label);
        label->setText(QStringLiteral("x"));
        EXPECT_NE(markup, Shown(label)) << where;
        label->setText(QStringLiteral("<b>x</b>"));
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")))
            << where;
    }
}

// The editor's duplicate result has two lines in a box one line high: the box shows
// its first line, drawn from the top, as that line alone would be drawn.
TEST_F(LabelsTest, TheEditorsTwoLineResultShowsItsFirstLineFromTheTop)
{
    QLabel* risult = forms_.form4->risult;
    ASSERT_EQ(risult->size(), QSize(234, 14));
    const QString first = QStringLiteral("Rai \u00e8 gi\u00e0 esistente nel file Quorva.ini");
    risult->setText(first);
    const QImage alone = Shown(risult);
    risult->setText(first + QStringLiteral("\r\nCambiare il nome"));
    const QImage both = Shown(risult);

    int topInk = -1;
    for (int y = 0; y < alone.height() && topInk < 0; ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            if (alone.pixel(x, y) != qRgb(255, 255, 255)) {
                topInk = y;
                break;
            }
        }
    }
    EXPECT_GE(topInk, 0) << "the first line shows nothing";
    EXPECT_LE(topInk, 3) << "the first line does not start at the top";
    const int lineHeight = std::min(risult->fontMetrics().height(), both.height());
    EXPECT_EQ(both.copy(0, 0, both.width(), lineHeight - 1), alone.copy(0, 0, alone.width(), lineHeight - 1));
}

} // namespace
