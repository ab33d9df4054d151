/*
 * Sets a form's texts in two stages, built-in values first, then entries from one INI file,
 * reaching the form only through its description's pointers and callbacks.
 */
#include "settings/language.h"

#include "settings/inifile.h"
#include "settings/paths.h"

namespace {

constexpr const char* kMessageSection = "generico";

} // namespace

bool LanguageFileApplies(const std::string& languageValue)
{
    return languageValue != "ITA" && !languageValue.empty() && FileExists(languageValue);
}

void LanguagePass(const std::string& languageValue, const LanguageMember& member)
{
    for (const LanguageText& text : member.texts)
        *text.text = text.builtIn;
    if (!LanguageFileApplies(languageValue))
        return;

    // Loaded before the first replacement, so a read error cannot leave the texts half translated.
    const TIniFile language(languageValue);
    // A key the file lacks yields missingDefault, which overwrites the built-in value too.
    for (const LanguageText& text : member.texts)
        *text.text = language.ReadString(kMessageSection, text.key, text.missingDefault);
    for (auto it = member.components.rbegin(); it != member.components.rend(); ++it) {
        if (!it->caption || (it->kind == LanguageComponent::Kind::MenuItem && !member.translateMenuItems))
            continue;
        const std::string caption = it->caption();
        if (caption.empty())
            continue;
        // With the present caption as default, a missing name keeps its wording.
        it->setCaption(language.ReadString(member.section, it->name, caption));
    }
}
