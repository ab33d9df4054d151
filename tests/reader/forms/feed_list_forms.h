#pragma once
// The forms that keep feed lists, for the tests of the editor and of the OPML import:
// the main form, the feed choice and the editor, created in the program's order in a
// program folder of the test's own, and the entries of a list.

#include "file_bytes.h"
#include "temp_dir.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "settings/paths.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> Entries(const platform::TListBox* list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i)
        names.push_back(list->ItemText(i));
    return names;
}

class FeedListForms {
public:
    FeedListForms()
    {
        platform::RegisterResources();
        SetProgramDirectory(dir.Path().string() + "/");
        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
    }
    ~FeedListForms()
    {
        form4.reset();
        Form4 = nullptr;
        form2.reset();
        Form2 = nullptr;
        form1.reset();
        Form1 = nullptr;
    }
    FeedListForms(const FeedListForms&) = delete;
    FeedListForms& operator=(const FeedListForms&) = delete;

    std::string Settings() const { return dir.File("Quorva.ini"); }

    // A new editor on the given settings file (none when empty), created as at start.
    TForm4& CreateEditor(const std::string& settings)
    {
        if (!settings.empty())
            WriteBytes(Settings(), settings);
        form4.reset();
        form4 = std::make_unique<TForm4>();
        Form4 = form4.get();
        form4->FormCreateEvent();
        return *form4;
    }

    TempDir dir;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm4> form4;
};

} // namespace testing_support
