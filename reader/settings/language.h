#pragma once
// The language pass: gives a form's message texts their built-in values and, when a
// language file applies, replaces them and the captions of the form's components.
// The pass knows a form only through the member description its form hands it.

#include <functional>
#include <string>
#include <vector>

// One message text of a form's unit, with its key in section "generico".
struct LanguageText {
    std::string* text;          // the program-wide string the pass sets
    std::string key;            // e.g. "CL_riavvio"
    std::string builtIn;        // the built-in value, set first
    std::string missingDefault; // the value when the language file lacks the key
};

// One component owned by the form, as the language pass sees it. A component without
// a caption (a picture, a panel, a list) leaves both functions empty.
struct LanguageComponent {
    enum class Kind { Control, MenuItem };
    std::string name; // the component's name, the key in the form's section
    Kind kind = Kind::Control;
    std::function<std::string()> caption;                  // UTF-8
    std::function<void(const std::string&)> setCaption;    // UTF-8
};

// What one form gives the pass.
struct LanguageMember {
    std::string section;                       // the form's name: "Form1" .. "Form4"
    std::vector<LanguageText> texts;           // the unit's message texts
    std::vector<LanguageComponent> components; // in the order of the form's description
    bool translateMenuItems = false;           // only the main form's pass does
};

// True when the value names a language file to apply: not exactly "ITA", not empty,
// and an existing file that is not a folder.
bool LanguageFileApplies(const std::string& languageValue);

// Runs the pass with the value of key "language" of section "sito". A language file
// that exists but cannot be read raises the settings object's error, after the
// message texts have been given their built-in values; nothing else changes then.
// Components are walked from the last to the first; one whose caption is empty is
// not looked up.
void LanguagePass(const std::string& languageValue, const LanguageMember& member);
