#pragma once
// The feed-choice form: the feed list, "scarica", the progress bar and the status line.

#include "platform/form.h"
#include "ui_Unit2.h"

#include <cstdint>
#include <string>

class TForm2 : public platform::TForm, public Ui_TForm2 {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    void FormDestroy();
    void Button3Click();

    // Appends the description of the titles list's entry to the titles form's text box.
    void ShowItemDescription(int index);
};

extern TForm2* Form2;

// Reads the envelope at path into the titles form's list (see feed/feedfile.h).
bool LoadFeedFile(const std::string& path, int32_t& plainSize);
// Frees the feed items of the titles form's list.
void ClearTitles();
