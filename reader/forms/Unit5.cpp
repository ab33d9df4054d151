#include "forms/Unit5.h"

#include "feed/rssitem.h"

TForm5* Form5 = nullptr;

TForm5::TForm5()
{
    setupUi(this);
    FinishSetup();
}

TForm5::~TForm5() = default;

int TForm5::TitleCount() const { return titoli->Count(); }
const TMyRSSitem& TForm5::TitleItem(int index) const { return *items_.at(static_cast<size_t>(index)); }
void TForm5::AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item)
{
    items_.push_back(std::move(item));
    titoli->AddItem(text);
}
void TForm5::ClearTitleList()
{
    items_.clear();
    titoli->ClearItems();
}
void TForm5::RepaintTitles() { titoli->viewport()->update(); }
std::string TForm5::MemoText() const { return memoHTML->Text(); }
void TForm5::SetMemoText(const std::string& text) { memoHTML->SetText(text); }
void TForm5::SetMemoSelStart(int position) { memoHTML->SetSelStart(position); }
