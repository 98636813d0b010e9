// E-mail addresses and URLs among the words of a page.
#include "fo_format.h"

#include <string>

namespace {
bool word_char(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }
} // namespace

int vek_fo_is_email_url(const uint16_t* text)
{
    if (!text)
        return 0;
    std::u16string t;
    for (int i = 0; i < 1024 && text[i]; ++i)
        t.push_back(char16_t(text[i]));
    // Trailing punctuation belongs to the sentence, not to the address.
    while (!t.empty() && (t.back() == '.' || t.back() == ',' || t.back() == ';' || t.back() == ')'))
        t.pop_back();
    const size_t at = t.find(u'@');
    if (at != std::u16string::npos && at > 0 && t.find(u'@', at + 1) == std::u16string::npos) {
        const std::u16string local = t.substr(0, at), domain = t.substr(at + 1);
        const size_t dot = domain.rfind(u'.');
        bool ok = dot != std::u16string::npos && dot > 0 && dot + 2 < domain.size() + 1 && dot + 1 < domain.size();
        for (char16_t c : local)
            ok &= word_char(c) || c == '.' || c == '+';
        for (char16_t c : domain)
            ok &= word_char(c) || c == '.';
        if (ok)
            return 1;
    }
    auto starts = [&](const char16_t* prefix) { return t.rfind(prefix, 0) == 0; };
    if (starts(u"http://") || starts(u"https://") || starts(u"ftp://") || starts(u"www.")) {
        const size_t host = t.find(u"://") != std::u16string::npos ? t.find(u"://") + 3 : 0;
        return t.size() > host + 3 && t.find(u'.', host) != std::u16string::npos ? 2 : 0;
    }
    return 0;
}
