#include "forms/Unit1.h"

#include "halvex.h"

#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/application.h"
#include "platform/bind.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform/workarea.h"
#include "settings/opml.h"
#include "settings/paths.h"

TForm1* Form1 = nullptr;
std::unique_ptr<QImage> PacketBitmap;
std::unique_ptr<QImage> SingleFeedBitmap;
std::string NotXmlMessage;
int32_t ImportedCount = 0;

TForm1::TForm1()
{
    setupUi(this);
    SetBorderIcons(false);
    FinishSetup();
    using platform::Bind;
    using platform::TImage;
    Bind(Image1, &TImage::MouseDown, this, &TForm1::Image1MouseDown);
    Bind(Image1, &TImage::MouseUp, this, &TForm1::Image1MouseUp);
    Bind(Image1, &TImage::Click, this, &TForm1::Image1Click);
    Bind(Image2, &TImage::MouseDown, this, &TForm1::Image2MouseDown);
    Bind(Image2, &TImage::MouseUp, this, &TForm1::Image2MouseUp);
    Bind(Image2, &TImage::Click, this, &TForm1::Image2Click);
    Bind(Image3, &TImage::MouseDown, this, &TForm1::Image3MouseDown);
    Bind(Image3, &TImage::MouseUp, this, &TForm1::Image3MouseUp);
    Bind(Image3, &TImage::Click, this, &TForm1::Image3Click);
    Bind(MenuItem2, &QAction::triggered, this, &TForm1::MenuItem2Click);
    Bind(MenuItem4, &QAction::triggered, this, &TForm1::MenuItem4Click);
    Bind(MenuItem5, &QAction::triggered, this, &TForm1::MenuItem5Click);
    Bind(MenuItem7, &QAction::triggered, this, &TForm1::MenuItem7Click);
    Bind(MenuItem3, &QAction::triggered, this, &TForm1::MenuItem3Click);
}

TForm1::~TForm1()
{
    platform::Guarded([this] { FormDestroy(); });
}

int TForm1::WorkAreaHeight()
{
    const QRect area = platform::WorkAreaRect();
    return ComputeWorkAreaHeight(area.top(), area.top() + area.height(),
                                 platform::GetSystemMetrics(platform::SM_CXBORDER),
                                 platform::GetSystemMetrics(platform::SM_CYMENU));
}

int TForm1::WorkAreaWidth()
{
    const QRect area = platform::WorkAreaRect();
    return ComputeWorkAreaWidth(area.left(), area.left() + area.width(),
                                platform::GetSystemMetrics(platform::SM_CXBORDER));
}

void TForm1::FormCreate()
{
    NotXmlMessage = "Il file non è un xml";
    const int w = WorkAreaWidth();
    Image4->move(w / 2 - Image4->width() / 2, Image4->y());
    Image1->move(8, Image1->y());
    Image3->move((w - 8) - Image3->width(), Image3->y());
    Image2->move(w / 2 - Image2->width() / 2, Image2->y());
    Label2->move(Image1->width() / 2 + Image1->x() - Label2->width() / 2, Label2->y());
    Label1->move(Image2->width() / 2 + Image2->x() - Label1->width() / 2, Label1->y());
    Label3->move(Image3->width() / 2 + Image3->x() - Label3->width() / 2, Label3->y());

    PacketBitmap = std::make_unique<QImage>(platform::LoadBitmapResource(QStringLiteral("packet")));
    platform::Trace("load PacketBitmap");
    SingleFeedBitmap = std::make_unique<QImage>(platform::LoadBitmapResource(QStringLiteral("RSSsingolo")));
    platform::Trace("load SingleFeedBitmap");

    ChangePicture(Image1, QStringLiteral("CLOSEUP"));
    ChangePicture(Image2, QStringLiteral("RSS_UP"));
    ChangePicture(Image3, QStringLiteral("QUESTION_UP"));
}

void TForm1::FormDestroy()
{
    PacketBitmap.reset();
    platform::Trace("free PacketBitmap");
    SingleFeedBitmap.reset();
    platform::Trace("free SingleFeedBitmap");
}

void TForm1::ChangePicture(platform::TImage* image, const QString& resource)
{
    const QImage loaded = platform::LoadBitmapResource(resource);
    image->AssignPicture(loaded);
}

void TForm1::Image1MouseDown() { ChangePicture(Image1, QStringLiteral("CLOSE")); }
void TForm1::Image1MouseUp() { ChangePicture(Image1, QStringLiteral("CLOSEUP")); }
void TForm1::Image2MouseDown() { ChangePicture(Image2, QStringLiteral("RSS")); }
void TForm1::Image2MouseUp() { ChangePicture(Image2, QStringLiteral("RSS_UP")); }
void TForm1::Image3MouseDown() { ChangePicture(Image3, QStringLiteral("QUESTION")); }
void TForm1::Image3MouseUp() { ChangePicture(Image3, QStringLiteral("QUESTION_UP")); }

void TForm1::Image1Click()
{
    if (platform::TApplication* app = platform::Application())
        app->Terminate();
}

void TForm1::Image2Click()
{
    if (!Form2)
        return;
    Form2->SetBounds(Left(), Top(), Width(), Height());
    Form2->editurl->SetItemIndex(0);
    Form2->editurl->resize(Form2->ClientWidth(), Form2->editurl->height());
    Form2->Show();
    Form2->editurl->setFocus();
    platform::SetForegroundWindow(Form2);
}

void TForm1::Image3Click()
{
    if (Form3)
        Form3->ShowModal();
}

void TForm1::MenuItem2Click() { Image2Click(); }
void TForm1::MenuItem4Click() { Image3Click(); }
void TForm1::MenuItem5Click() { Image1Click(); }

void TForm1::MenuItem7Click()
{
    if (!Form4)
        return;
    Form4->SetBounds(Left(), Top(), Width(), Height());
    Form4->Show();
    platform::ShowWindow(Form4, platform::SW_SHOW);
    platform::SetForegroundWindow(Form4);
}

void TForm1::MenuItem3Click()
{
    const std::u16string chosen(myOpenSaveDialog(0, u"", u"opml files (*.opml)\0*.opml\0", u"opml"));
    if (chosen == u"CANCEL" || chosen.empty())
        return;
    const std::string path = platform::AnsiPath(platform::Utf16ToUtf8(chosen));
    const QString title = QStringLiteral("xml import");
    if (ExtractFileExt(path) != ".opml") {
        platform::MessageBoxW(this, QString::fromStdString(NotXmlMessage), title, platform::MB_OK);
        return;
    }
    if (!ImportOpml(path, SettingsFilePath()).empty()) {
        platform::ShowMessage("errore");
        return;
    }
    const std::string report = "done " + std::to_string(ImportedCount) + " imported !";
    platform::MessageBoxW(this, QString::fromStdString(report), title, platform::MB_OK);
}

std::string ImportOpml(const std::string& opmlPath, const std::string& settingsPath)
{
    return ImportOpmlFeeds(opmlPath, settingsPath, ImportedCount, [](const std::vector<std::string>& names) {
        if (Form2)
            Form2->editurl->SetItems(names);
        if (Form4)
            Form4->ListBox1->SetItems(names);
    });
}
