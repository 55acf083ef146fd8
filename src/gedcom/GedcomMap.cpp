// People and families of a GEDCOM document as card records.
#include "gedcom/GedcomDate.h"
#include "gedcom/GedcomImport.h"
#include "gedcom/GedcomMapping.h"
#include "gedcom/Letters.h"
#include "store/Ascii.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/NameForms.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace gedcom {

namespace {

// Trimmed, runs of blanks made one blank.
std::string Clean(std::string_view s)
{
    s = Trim(s);
    std::string out;
    out.reserve(s.size());
    bool blank = false;
    for (char c : s) {
        if (static_cast<unsigned char>(c) <= 32) {
            blank = true;
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// One line of the section: line breaks of a value become " / ".
std::string OneLine(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out += " / ";
        } else if (static_cast<unsigned char>(s[i]) < 32) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return std::string(Trim(out));
}

// "\n" line breaks as CR LF.
std::string CrLf(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

// Russian names of tags.
const std::unordered_map<std::string_view, std::string_view> &TagNames()
{
    static const std::unordered_map<std::string_view, std::string_view> names{
        {"ABBR", "Сокращение"}, {"ADDR", "Адрес"}, {"ADR1", "Адрес"},
        {"ADR2", "Адрес"}, {"ADR3", "Адрес"}, {"AFN", "Номер AFN"}, {"AGE", "Возраст"},
        {"AGNC", "Учреждение"}, {"ALIA", "Другая запись того же человека"}, {"ANCI", "Интерес к предкам"},
        {"ASSO", "Связь"}, {"AUTH", "Автор"},
        {"BAPL", "Крещение (СПД)"}, {"BAPM", "Крещение"}, {"BIRT", "Рождение"}, {"BURI", "Похороны"}, {"CALN", "Шифр"},
        {"CAST", "Сословие"}, {"CAUS", "Причина"}, {"CENS", "Перепись"}, {"CHAN", "Изменено"},
        {"CHIL", "Ребёнок"}, {"CHR", "Крещение"}, {"CITY", "Город"},
        {"CONL", "Конфирмация (СПД)"}, {"CREA", "Создано"}, {"CTRY", "Страна"}, {"DATA", "Данные"}, {"DATE", "Дата"}, {"DEAT", "Смерть"},
        {"DESI", "Интерес к потомкам"}, {"DIV", "Развод"}, {"EDUC", "Образование"}, {"EMAIL", "Электронная почта"},
        {"ENDL", "Облечение (СПД)"}, {"EVEN", "Событие"},
        {"EXID", "Внешний идентификатор"}, {"FAM", "Семья"}, {"FAMC", "Семья родителей"},
        {"FAMS", "Своя семья"}, {"FAX", "Факс"}, {"FILE", "Файл"},
        {"FONE", "Произношение"}, {"FORM", "Формат"}, {"GIVN", "Имя"}, {"HUSB", "Муж"}, {"LANG", "Язык"},
        {"LATI", "Широта"}, {"LONG", "Долгота"}, {"MAP", "Координаты"}, {"MARR", "Брак"},
        {"MEDI", "Носитель"}, {"NAME", "Имя"}, {"NICK", "Прозвище"}, {"NO", "Не было"}, {"NOTE", "Примечание"}, {"NPFX", "Приставка к имени"},
        {"NSFX", "Суффикс имени"}, {"OBJE", "Файл"}, {"OCCU", "Занятие"}, {"PAGE", "Страница"}, {"PEDI", "Происхождение"}, {"PHON", "Телефон"}, {"PHRASE", "Фраза"},
        {"PLAC", "Место"}, {"POST", "Почтовый индекс"}, {"PUBL", "Издание"}, {"QUAY", "Достоверность"}, {"REFN", "Номер"},
        {"RELA", "Отношение"}, {"REPO", "Архив"}, {"RESI", "Место жительства"},
        {"RESN", "Ограничение"}, {"RFN", "Номер записи"}, {"RIN", "Номер записи"},
        {"ROLE", "Роль"}, {"ROMN", "Латиницей"}, {"SEX", "Пол"}, {"SLGC", "Запечатывание с родителями (СПД)"},
        {"SLGS", "Запечатывание с супругом (СПД)"}, {"SNOTE", "Примечание"}, {"SOUR", "Источник"},
        {"SPFX", "Приставка к фамилии"}, {"STAE", "Область"},
        {"STAT", "Состояние"}, {"SUBM", "Составитель"}, {"SURN", "Фамилия"}, {"TEMP", "Храм"},
        {"TEXT", "Текст"}, {"TIME", "Время"}, {"TITL", "Титул"}, {"TRAN", "Перевод"}, {"TYPE", "Вид"},
        {"UID", "Идентификатор"}, {"_UID", "Идентификатор"}, {"WIFE", "Жена"}, {"WILL", "Завещание"},
        {"WWW", "Сайт"}, {"_PATN", "Отчество"}, {"BLOB", "Двоичные данные"}, {"CROP", "Обрезка"},
        {"HEIGHT", "Высота"}, {"INIL", "Посвящение (СПД)"}, {"LEFT", "Слева"}, {"MIME", "Тип данных"},
        {"SDATE", "Дата для сортировки"}, {"TOP", "Сверху"}, {"WIDTH", "Ширина"}, {"ALIAS", "Другое имя"},
        {"CORP", "Организация"}, {"COPR", "Авторское право"}, {"DEST", "Получатель"}, {"SUBN", "Передача"},
        {"HEAD", "Заголовок"}, {"SCHMA", "Схема"}, {"TAG", "Тег"},
    };
    return names;
}

const TOtherEventTag *OtherEventTag(std::string_view tag)
{
    const auto other = std::find_if(OtherEventTags().begin(), OtherEventTags().end(),
                                    [&](const TOtherEventTag &t) { return t.Tag == tag; });
    return other != OtherEventTags().end() ? &*other : nullptr;
}

// The label of a tag: its Russian name, or the tag itself.
std::string TagName(std::string_view tag)
{
    if (const auto it = TagNames().find(tag); it != TagNames().end())
        return std::string(it->second);
    const TOtherEventTag *other = OtherEventTag(tag);
    return other ? CapitalizedFirst(other->Name) : std::string(tag);
}

bool HasTagName(std::string_view tag)
{
    return TagNames().count(tag) != 0 || OtherEventTag(tag) != nullptr;
}

// A tag without a Russian name is shown as the file writes it: lowering its
// first letter would make "MIME" the meaningless "mIME".
std::string Label(const std::string &prefix, std::string_view tag)
{
    const std::string name = HasTagName(tag) ? LowerFirst(TagName(tag)) : std::string(tag);
    if (prefix.empty())
        return std::string(TagName(tag));
    // A label names at most three levels, the first and the last ones with
    // "…" between them deeper down, and a level of the same kind as the one
    // above it adds nothing: a label of every level would make the lines of
    // a deeply nested file, and the memory they take, grow with the depth.
    const std::size_t last = prefix.rfind(", ");
    const std::string_view above = last == std::string::npos ? std::string_view() : std::string_view(prefix).substr(last + 2);
    if (above == name || (last == std::string::npos && LowerFirst(prefix) == name))
        return prefix;
    const std::size_t first = prefix.find(", ");
    if (first != std::string::npos && first != last)
        return prefix.substr(0, first) + ", …, " + name;
    return prefix + ", " + name;
}

// The kind of an event or attribute tag; false for a tag that is none.
bool EventKindOfTag(std::string_view tag, TEventKind &kind)
{
    if (tag == "CHR") {
        kind = TEventKind::Baptism;
        return true;
    }
    for (const TEventKindInfo &k : EventKinds())
        if (k.Tag == tag) {
            kind = k.Kind;
            return true;
        }
    kind = TEventKind::Other;
    return std::any_of(OtherEventTags().begin(), OtherEventTags().end(),
                       [&](const TOtherEventTag &t) { return t.Tag == tag; });
}

// Two texts as one, an empty line between them.
void AppendParagraph(std::string &to, std::string_view text)
{
    if (text.empty())
        return;
    if (!to.empty())
        to += "\r\n\r\n";
    to += text;
}

}  // namespace

namespace {

struct TNameParts {
    std::string Given, Surname, Patronymic;
    std::string Original;  // how the file writes the whole name
};

class TMapper {
public:
    explicit TMapper(const TGedcomDocument &doc)
        : doc_(doc), seven_(!doc.Version.empty() && doc.Version[0] == '7') {}

    TImportData Run();

private:
    struct TFamily {
        std::int32_t Node = -1;
        std::int32_t Husband = -1, Wife = -1;  // card indices
        std::vector<std::int32_t> Children;
        std::vector<std::string> ChildPedigree;  // per child, from the child's FAMC
    };

    void Index();
    void Person(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines);
    TNameParts Name(std::int32_t node, std::vector<std::string> &lines);
    void Flatten(std::int32_t node, const std::string &prefix, std::vector<std::string> &lines);
    std::string ValueText(std::int32_t node);
    std::string NoteText(std::int32_t node);
    std::string DisplayName(std::int32_t card) const;
    // personal: the person's own file, whose picture may become the photo.
    std::vector<std::string> Media(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines,
                                   bool personal = false);
    // Events, participants and citations of a card; what they hold beyond
    // their fields goes into the lines under the label.
    TEvent Event(std::int32_t node, TEventKind kind, TImportedCard &card, std::vector<std::string> &lines,
                 const std::string &label, bool &dateKept);
    TParticipant Participant(std::int32_t node, std::vector<std::string> &lines, const std::string &label);
    TCitation Citation(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines, const std::string &label);
    const TSource &SourceRecord(std::int32_t record);
    void FamilyDetails(const TFamily &family, std::int32_t partner);
    void NameLinkedPeople();
    // The links between the people, phase by phase.
    struct TFamiliesOfPeople {
        std::vector<std::vector<std::int32_t>> PartnerIn, ChildIn;  // per card: family indices
    };
    void Link();
    void LinkFamilyMembers();
    TFamiliesOfPeople FamiliesOfPeople();
    void LinkParents(const std::vector<std::vector<std::int32_t>> &childIn);
    void BreakAncestorCircles();
    void LinkSpousesAndChildren(const std::vector<std::vector<std::int32_t>> &partnerIn);
    void FamilyDetailsToText(const std::vector<std::vector<std::int32_t>> &partnerIn);
    // The card or family a pointer line names; -1 (with a warning) for none.
    std::int32_t PersonPointedTo(std::int32_t node);
    std::int32_t FamilyPointedTo(std::int32_t node);
    void Warn(std::size_t line, std::string text)
    {
        if (!quiet_)
            data_.Report.Issues.push_back({line, std::move(text)});
    }
    // GEDCOM 7's pointer to nothing (a partner or a note left unknown on purpose).
    bool Void(const TNode &n) const { return seven_ && Trim(n.Value) == "@VOID@"; }

    const TGedcomDocument &doc_;
    const bool seven_;
    TImportData data_;
    std::vector<std::vector<std::string>> lines_;  // per card, for the section
    std::vector<std::int32_t> personNodes_;
    std::unordered_map<std::string_view, std::int32_t> records_;  // xref -> record node
    // The sources, objects and repositories Flatten is writing out, outermost
    // first: a record pointing back at one of them (or a deep chain of them)
    // is named, not written again, so a hostile file cannot grow the text
    // without end.
    std::vector<std::int32_t> following_;
    std::unordered_map<std::string_view, std::int32_t> people_;   // xref -> card
    std::unordered_map<std::string_view, std::int32_t> familyIndex_;
    std::vector<TFamily> families_;
    std::unordered_set<std::string_view> referenced_;
    std::unordered_map<std::int32_t, TSource> sources_;  // source record node -> the source it gives
    bool quiet_ = false;  // a second reading of a structure: its warnings are given already
};

std::string TMapper::DisplayName(std::int32_t card) const
{
    if (card < 0)
        return "?";
    // Surname, name, patronymic and birth date as the card list shows them.
    const TImportedCard &c = data_.Cards[card];
    std::string text;
    for (const std::string *field : {&c.Record.Surname, &c.Record.Name, &c.Record.Patronymic}) {
        const std::string part = NameListText(SplitNamesText(*field));
        if (!part.empty())
            text += (text.empty() ? "" : " ") + part;
    }
    std::string date;
    AppendCardDateValueText(date, c.Record.Birthday, c.Record.BirthdayDate);
    if (!date.empty())
        text += (text.empty() ? "" : " ") + date;
    return text.empty() ? "@" + c.Xref + "@" : text;
}

void TMapper::Index()
{
    for (std::int32_t r : doc_.Records) {
        const TNode &n = doc_.Nodes[r];
        if (n.Xref.empty())
            continue;
        if (!records_.emplace(n.Xref, r).second) {
            Warn(n.Line, "Ссылка @" + std::string(n.Xref) + "@ определена второй раз; ссылки ведут к первой записи.");
            continue;
        }
    }
    for (std::int32_t r : doc_.Records) {
        const TNode &n = doc_.Nodes[r];
        if (n.Tag == "INDI") {
            const std::int32_t card = static_cast<std::int32_t>(personNodes_.size());
            personNodes_.push_back(r);
            if (!n.Xref.empty() && records_[n.Xref] == r)
                people_.emplace(n.Xref, card);
        } else if (n.Tag == "FAM") {
            TFamily family;
            family.Node = r;
            if (!n.Xref.empty() && records_[n.Xref] == r)
                familyIndex_.emplace(n.Xref, static_cast<std::int32_t>(families_.size()));
            families_.push_back(family);
        }
    }
}

std::string TMapper::NoteText(std::int32_t node)
{
    const TNode &n = doc_.Nodes[node];
    if (Void(n))
        return std::string();
    const std::string_view target = PointerTarget(n.Value);
    if (!target.empty()) {
        referenced_.insert(target);
        const auto it = records_.find(target);
        if (it == records_.end()) {
            Warn(n.Line, "Примечание @" + std::string(target) + "@ не найдено в файле.");
            return std::string();
        }
        return std::string(doc_.Nodes[it->second].Value);
    }
    return std::string(n.Value);
}

// The value of a node as text: pointers to records resolved to what they name.
std::string TMapper::ValueText(std::int32_t node)
{
    const TNode &n = doc_.Nodes[node];
    if (Void(n))
        return std::string();
    const std::string_view target = PointerTarget(n.Value);
    if (target.empty())
        return OneLine(n.Value);
    referenced_.insert(target);
    const auto it = records_.find(target);
    if (it == records_.end()) {
        Warn(n.Line, "Ссылка @" + std::string(target) + "@ не ведёт ни к одной записи файла.");
        return "@" + std::string(target) + "@ (нет в файле)";
    }
    const std::int32_t r = it->second;
    const std::string_view tag = doc_.Nodes[r].Tag;
    if (tag == "INDI") {
        const auto p = people_.find(target);
        return p != people_.end() ? DisplayName(p->second) : "@" + std::string(target) + "@";
    }
    if (tag == "NOTE" || tag == "SNOTE")
        return OneLine(doc_.Nodes[r].Value);
    for (std::string_view field : {"TITL", "NAME", "FILE", "ABBR", "AUTH"}) {
        const std::string_view v = doc_.ChildValue(r, field);
        if (!Trim(v).empty())
            return OneLine(v);
    }
    if (!Trim(doc_.Nodes[r].Value).empty())
        return OneLine(doc_.Nodes[r].Value);
    return "@" + std::string(target) + "@";
}

// The node as lines "label: value", then its children below its label.
void TMapper::Flatten(std::int32_t node, const std::string &prefix, std::vector<std::string> &lines)
{
    const TNode &n = doc_.Nodes[node];
    if (n.Tag == "CHAN")
        return;  // the other program's bookkeeping of its own edits
    const std::string label = Label(prefix, n.Tag);
    const std::string value = ValueText(node);
    if (!value.empty())
        lines.push_back(label + ": " + value);
    else if (n.FirstChild < 0)
        lines.push_back(label);
    // A pointed-to source or note also brings what it says below it.
    const std::string_view target = PointerTarget(n.Value);
    if (!target.empty() && (n.Tag == "SOUR" || n.Tag == "OBJE" || n.Tag == "REPO")) {
        constexpr std::size_t MaxFollowed = 4;
        const auto it = records_.find(target);
        if (it != records_.end() && following_.size() < MaxFollowed &&
            std::find(following_.begin(), following_.end(), it->second) == following_.end()) {
            following_.push_back(it->second);
            ForEachChild(doc_, it->second, [&](std::int32_t c) {
                const std::string_view tag = doc_.Nodes[c].Tag;
                if (tag != "TITL" && tag != "CHAN" && tag != "NAME")
                    Flatten(c, label, lines);
            });
            following_.pop_back();
        }
    }
    ForEachChild(doc_, node, [&](std::int32_t c) { Flatten(c, label, lines); });
}

// Takes a patronymic by form off the end of a name field ("Мария Ивановна",
// "Иванов, Петрович", "Сидор Петров сын") and gives it; the field keeps the
// rest. Nothing when the end is no patronymic or nothing would be left.
std::string TakePatronymic(std::string &field)
{
    for (const std::size_t words : {2u, 1u}) {
        std::size_t cut = field.size();
        for (std::size_t w = 0; w < words && cut != std::string::npos; ++w)
            cut = cut == 0 ? std::string::npos : field.find_last_of(" ,", cut - 1);
        if (cut == std::string::npos)
            continue;
        const std::string tail = Clean(std::string_view(field).substr(cut + 1));
        std::string head = field.substr(0, cut);
        while (!head.empty() && (head.back() == ' ' || head.back() == ','))
            head.pop_back();
        if (head.empty() || tail.find(',') != std::string::npos || !IsPatronymicForm(tail))
            continue;
        field = head;
        return tail;
    }
    return {};
}

TNameParts TMapper::Name(std::int32_t node, std::vector<std::string> &lines)
{
    const TNode &n = doc_.Nodes[node];
    TNameParts parts;
    const std::string_view value = n.Value;
    const std::size_t slash = value.find('/');
    std::string fromValue, suffix;
    bool slashes = false;
    if (slash != std::string_view::npos) {
        fromValue = Clean(value.substr(0, slash));
        const std::size_t end = value.find('/', slash + 1);
        parts.Surname = Clean(value.substr(slash + 1, end == std::string_view::npos ? end : end - slash - 1));
        if (end != std::string_view::npos)
            suffix = Clean(value.substr(end + 1));
        slashes = true;
    } else {
        fromValue = Clean(value);
    }
    const std::string givn = Clean(doc_.ChildValue(node, "GIVN"));
    const std::string surn = Clean(doc_.ChildValue(node, "SURN"));
    parts.Patronymic = Clean(doc_.ChildValue(node, PatronymicTag));
    parts.Given = !givn.empty() ? givn : fromValue;
    if (givn.empty() && !parts.Patronymic.empty()) {
        // The patronymic is written after the given names too.
        const std::string tail = " " + parts.Patronymic;
        if (parts.Given == parts.Patronymic)
            parts.Given.clear();
        else if (parts.Given.size() > tail.size() && parts.Given.compare(parts.Given.size() - tail.size(), tail.size(), tail) == 0)
            parts.Given.resize(parts.Given.size() - tail.size());
    }
    if (!slashes || parts.Surname.empty())
        if (!surn.empty())
            parts.Surname = surn;
    parts.Original = Clean(value);
    if (parts.Original.empty())
        parts.Original = Clean(parts.Given + " /" + parts.Surname + "/");
    // Files without _PATN put the patronymic after the given names (in GIVN
    // or in NAME beside it) or as a second surname; only a word that is a
    // patronymic by form moves, and what NAME says beyond GIVN survives.
    bool nameSaysMore = false;
    if (!givn.empty() && fromValue != givn) {
        std::string rest = fromValue;
        if (rest.starts_with(givn + " ")) {
            rest = Clean(std::string_view(rest).substr(givn.size()));
            if (parts.Patronymic.empty() && IsPatronymicForm(rest))
                parts.Patronymic = rest;
            else if (rest != parts.Patronymic)
                nameSaysMore = true;
        } else {
            // A word of NAME that GIVN lacks (GIVN may also hold fewer or more words).
            const std::string given = " " + givn + " ";
            std::string_view words = fromValue;
            while (!words.empty() && !nameSaysMore) {
                const std::size_t blank = words.find(' ');
                const std::string word(words.substr(0, blank));
                words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
                nameSaysMore = !word.empty() && given.find(" " + word + " ") == std::string::npos &&
                               word != parts.Patronymic;
            }
        }
    }
    if (parts.Patronymic.empty())
        parts.Patronymic = TakePatronymic(parts.Given);
    if (parts.Patronymic.empty())
        parts.Patronymic = TakePatronymic(parts.Surname);
    if (nameSaysMore)
        lines.push_back(std::string(TagName("NAME")) + ": " + parts.Original);
    if (!suffix.empty() && doc_.Child(node, "NSFX") < 0)
        lines.push_back(std::string(TagName("NAME")) + ", " + LowerFirst(TagName("NSFX")) + ": " + suffix);
    ForEachChild(doc_, node, [&](std::int32_t c) {
        const std::string_view tag = doc_.Nodes[c].Tag;
        if (tag == "GIVN" || tag == "SURN" || tag == PatronymicTag || tag == "TYPE" || tag == "SPFX" || tag == "SOUR")
            return;
        Flatten(c, std::string(TagName("NAME")), lines);
    });
    return parts;
}

// The files of an object go into the card folder, each once however often
// it is named; the targets of its files are returned.
std::vector<std::string> TMapper::Media(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines,
                                       bool personal)
{
    const TNode &n = doc_.Nodes[node];
    if (Void(n))
        return {};
    std::int32_t object = node;
    std::vector<std::string> targets;
    if (const std::string_view target = PointerTarget(n.Value); !target.empty()) {
        referenced_.insert(target);
        const auto it = records_.find(target);
        if (it == records_.end()) {
            Warn(n.Line, "Ссылка @" + std::string(target) + "@ не ведёт ни к одной записи файла.");
            return targets;
        }
        object = it->second;
    }
    bool any = false;
    ForEachChild(doc_, object, [&](std::int32_t c) {
        const TNode &f = doc_.Nodes[c];
        if (f.Tag != "FILE")
            return;
        if (Trim(f.Value).empty())
            return;
        any = true;
        // A web address is kept as written (decoding it would change it).
        if (IsWebAddress(Trim(f.Value))) {
            lines.push_back(std::string(MediaLinkLabel) + ": " + std::string(Trim(f.Value)));
            return;
        }
        const std::string path = seven_ ? PercentDecoded(Trim(f.Value)) : std::string(Trim(f.Value));
        // The last two components, whichever separator the writer used.
        std::string_view name = path;
        std::string_view parent;
        if (const std::size_t s = name.find_last_of("/\\"); s != std::string_view::npos) {
            std::string_view before = name.substr(0, s);
            name = name.substr(s + 1);
            const std::size_t p = before.find_last_of("/\\");
            parent = p == std::string_view::npos ? before : before.substr(p + 1);
        }
        std::string targetName;
        if (parent != "documents" && (name == "photo.jpg" || name == "photo_small.jpg"))
            targetName = std::string(name);
        else if (!name.empty() && name != "." && name != "..")
            targetName = "documents/" + std::string(name);
        if (targetName.empty()) {
            lines.push_back(std::string(MediaLinkLabel) + ": " + path);
            return;
        }
        const auto same = std::find_if(card.Files.begin(), card.Files.end(),
                                       [&](const TMediaFile &m) { return m.Source == path; });
        if (same != card.Files.end()) {
            targets.push_back(same->Target);
            return;
        }
        TMediaFile file{path, targetName, f.Line};
        // A picture of the person's own that may become the card's photo: a
        // JPEG, not laid out as a document of a card; marked as the person's
        // picture or not.
        const std::int32_t form = doc_.Child(c, "FORM");
        const std::string formValue = form >= 0 ? AsciiUpper(Trim(doc_.Nodes[form].Value)) : std::string();
        const std::string extension = AsciiUpper(name.substr(std::min(name.size(), name.rfind('.') + 1)));
        if (personal && parent != "documents" && name.find('.') != std::string_view::npos &&
            (extension == "JPG" || extension == "JPEG") && (formValue.empty() || formValue == "JPG" ||
                                                            formValue == "JPEG" || formValue == "IMAGE/JPEG")) {
            file.Picture = 1;
            const std::string medium = form >= 0 ? AsciiUpper(Trim(doc_.ChildValue(form, "MEDI"))) : std::string();
            if (medium == "PHOTO" || AsciiUpper(Trim(doc_.ChildValue(object, "_PRIM"))) == "Y")
                file.Picture = 2;
        }
        card.Files.push_back(std::move(file));
        targets.push_back(targetName);
    });
    // Titles, notes and the like of the object are text.
    ForEachChild(doc_, object, [&](std::int32_t c) {
        const std::string_view tag = doc_.Nodes[c].Tag;
        if (tag == "FILE") {
            ForEachChild(doc_, c, [&](std::int32_t g) {
                if (doc_.Nodes[g].Tag != "FORM")
                    Flatten(g, std::string(TagName("FILE")), lines);
            });
            return;
        }
        if (tag != "FORM" && tag != "CHAN" && tag != "_PRIM")
            Flatten(c, std::string(TagName("FILE")), lines);
    });
    // What the person's pointer to the object says of it (a crop, a title).
    if (object != node)
        ForEachChild(doc_, node, [&](std::int32_t c) {
            if (doc_.Nodes[c].Tag != "_PRIM")
                Flatten(c, std::string(TagName("FILE")), lines);
        });
    if (!any)
        Warn(n.Line, "Объект без файла пропущен.");
    return targets;
}

TEvent TMapper::Event(std::int32_t node, TEventKind kind, TImportedCard &card, std::vector<std::string> &lines,
                      const std::string &label, bool &dateKept)
{
    const TNode &n = doc_.Nodes[node];
    TEvent e;
    e.Kind = kind;
    if (n.Tag != EventKindInfo(kind).Tag)
        e.Tag = std::string(n.Tag);
    dateKept = true;
    const std::string_view value = Trim(n.Value);
    // "Y" says that the event took place, and nothing more.
    if (!value.empty() && (EventKindInfo(kind).Attribute || e.Tag == "FACT" || AsciiUpper(value) != "Y"))
        e.Description = CrLf(value);
    bool dated = false;
    ForEachChild(doc_, node, [&](std::int32_t c) {
        const TNode &f = doc_.Nodes[c];
        const std::string_view tag = f.Tag;
        if (tag == "DATE" && !dated) {
            dated = true;
            // GEDCOM 7 says in a PHRASE under the date what its form cannot.
            std::string_view phrase;
            ForEachChild(doc_, c, [&](std::int32_t h) {
                if (doc_.Nodes[h].Tag == "PHRASE" && phrase.empty())
                    phrase = doc_.Nodes[h].Value;
                else
                    Flatten(h, label + ", дата", lines);
            });
            e.Date = ImportedDate(f.Value, phrase, dateKept);
        } else if (tag == "TYPE" && e.Type.empty()) {
            // EVEN and FACT of a kind GEDCOM has no tag for, as the writers name it.
            const std::string type = OneLine(f.Value);
            const auto k = std::find_if(EventKinds().begin(), EventKinds().end(),
                                        [&](const TEventKindInfo &i) { return i.Name == type && i.Tag.empty(); });
            if (k != EventKinds().end() && (n.Tag == "EVEN" || n.Tag == "FACT") && e.Kind == TEventKind::Other) {
                e.Kind = k->Kind;
                e.Tag = n.Tag == "FACT" ? "FACT" : "";
            } else {
                e.Type = type;
            }
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, label, lines); });
        } else if (tag == "PLAC" && e.Place.empty()) {
            e.Place = OneLine(f.Value);
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, label + ", место", lines); });
        } else if (tag == "AGE" && e.Age.empty()) {
            e.Age = OneLine(f.Value);
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, label + ", возраст", lines); });
        } else if (tag == "CAUS" && e.Cause.empty()) {
            e.Cause = OneLine(f.Value);
        } else if (tag == "NOTE" || tag == "SNOTE") {
            AppendParagraph(e.Note, CrLf(NoteText(c)));
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, label + ", примечание", lines); });
        } else if (tag == "SOUR") {
            e.Citations.push_back(Citation(c, card, lines, label));
        } else if (tag == "ASSO" || tag == "_ASSO") {
            e.Participants.push_back(Participant(c, lines, label));
        } else {
            Flatten(c, label, lines);
        }
    });
    return e;
}

// An ASSO: a person of the file (named once every card is read), nobody
// (@VOID@ of GEDCOM 7, with the name in a PHRASE), or a name alone (_ASSO).
TParticipant TMapper::Participant(std::int32_t node, std::vector<std::string> &lines, const std::string &label)
{
    const TNode &n = doc_.Nodes[node];
    TParticipant p;
    const std::string_view target = PointerTarget(n.Value);
    if (target.empty()) {
        p.Name = OneLine(n.Value);
    } else if (target != "VOID") {
        referenced_.insert(target);
        const auto it = people_.find(target);
        if (it != people_.end()) {
            p.Card = ImportedCardMark(it->second);
        } else {
            Warn(n.Line, "Ссылка @" + std::string(target) + "@ не ведёт ни к одному человеку файла.");
            p.Name = "@" + std::string(target) + "@";
        }
    }
    const std::string own = label + ", " + LowerFirst(TagName("ASSO"));
    ForEachChild(doc_, node, [&](std::int32_t c) {
        const TNode &f = doc_.Nodes[c];
        if (f.Tag == "RELA" && p.Role.empty()) {
            p.Role = OneLine(f.Value);
        } else if (f.Tag == "ROLE" && p.Role.empty()) {
            // The PHRASE says the role in words (what OTHER is, "восприемница" for GODP).
            const std::string_view phrase = doc_.ChildValue(c, "PHRASE");
            p.Role = !Trim(phrase).empty() ? OneLine(phrase) : RoleName(f.Value);
        } else if (f.Tag == "PHRASE" && p.Name.empty()) {
            p.Name = OneLine(f.Value);
        } else if (f.Tag == "NOTE" || f.Tag == "SNOTE") {
            AppendParagraph(p.Note, CrLf(NoteText(c)));
        } else {
            Flatten(c, own, lines);
        }
    });
    return p;
}

// A source record as a source of the cards, made once.
const TSource &TMapper::SourceRecord(std::int32_t record)
{
    if (const auto it = sources_.find(record); it != sources_.end())
        return it->second;
    TSource s;
    std::string abbreviation;
    std::vector<std::string> rest;
    ForEachChild(doc_, record, [&](std::int32_t c) {
        const TNode &f = doc_.Nodes[c];
        const std::string_view tag = f.Tag;
        if (tag == "TITL" && s.Title.empty()) {
            s.Title = CrLf(Trim(f.Value));
        } else if (tag == "AUTH" && s.Author.empty()) {
            s.Author = CrLf(Trim(f.Value));
        } else if (tag == "PUBL" && s.Publication.empty()) {
            s.Publication = CrLf(Trim(f.Value));
        } else if (tag == "TEXT") {
            AppendParagraph(s.Text, CrLf(f.Value));
        } else if (tag == "ABBR" && abbreviation.empty()) {
            abbreviation = OneLine(f.Value);
        } else if (tag == "NOTE" || tag == "SNOTE") {
            AppendParagraph(s.Note, CrLf(NoteText(c)));
        } else if (tag == "REPO" && s.Archive.empty()) {
            const std::string_view target = PointerTarget(f.Value);
            if (target.empty()) {
                s.Archive = OneLine(f.Value);
            } else if (target != "VOID") {
                referenced_.insert(target);
                const auto repo = records_.find(target);
                if (repo != records_.end())
                    s.Archive = OneLine(doc_.ChildValue(repo->second, "NAME"));
                if (s.Archive.empty())
                    s.Archive = ValueText(c);
            }
            ForEachChild(doc_, c, [&](std::int32_t g) {
                const TNode &caln = doc_.Nodes[g];
                // Fond, inventory and file as the writers give them, or the archive's own number.
                const bool parts = s.Fond.empty() && s.Inventory.empty() && s.File.empty();
                if (caln.Tag == "CALN" && parts && ParseArchiveParts(OneLine(caln.Value), s))
                    return;
                if (caln.Tag == "CALN" && s.CallNumber.empty())
                    s.CallNumber = OneLine(caln.Value);
                else
                    Flatten(g, std::string(TagName("REPO")), rest);
            });
        } else if (tag != "CHAN") {
            Flatten(c, std::string(), rest);
        }
    });
    if (s.Title.empty())
        s.Title = abbreviation;
    else if (!abbreviation.empty() && abbreviation != s.Title)
        rest.insert(rest.begin(), std::string(TagName("ABBR")) + ": " + abbreviation);
    // What the source says beyond these, in its note: once per card.
    std::string text;
    for (const std::string &line : rest)
        text += (text.empty() ? "" : "\r\n") + line;
    AppendParagraph(s.Note, text);
    return sources_.emplace(record, std::move(s)).first->second;
}

// A SOUR under a structure: a citation of a source record, or a source
// written in place.
TCitation TMapper::Citation(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines,
                            const std::string &label)
{
    const TNode &n = doc_.Nodes[node];
    TCitation c;
    const std::string_view target = PointerTarget(n.Value);
    TSource inPlace;
    if (target.empty())
        (n.Value.find('\n') == std::string_view::npos ? inPlace.Title : inPlace.Text) = CrLf(Trim(n.Value));
    const std::string own = label + ", " + LowerFirst(TagName("SOUR"));
    ForEachChild(doc_, node, [&](std::int32_t g) {
        const TNode &f = doc_.Nodes[g];
        const std::string_view tag = f.Tag;
        if (tag == "PAGE" && c.Page.empty()) {
            ParseCitationPage(OneLine(f.Value), c);
        } else if (tag == "DATA") {
            ForEachChild(doc_, g, [&](std::int32_t h) {
                if (doc_.Nodes[h].Tag == "TEXT")
                    AppendParagraph(c.Transcript, CrLf(doc_.Nodes[h].Value));
                else
                    Flatten(h, own, lines);
            });
        } else if (tag == "TEXT") {
            AppendParagraph(target.empty() ? inPlace.Text : c.Transcript, CrLf(f.Value));
        } else if (tag == "QUAY" && c.Quality < 0) {
            const std::string_view q = Trim(f.Value);
            if (q.size() == 1 && q[0] >= '0' && q[0] <= '3')
                c.Quality = q[0] - '0';
            else
                Flatten(g, own, lines);
        } else if (tag == "NOTE" || tag == "SNOTE") {
            AppendParagraph(c.Note, CrLf(NoteText(g)));
        } else if (tag == "OBJE") {
            for (const std::string &file : Media(g, card, lines))
                if (file.rfind("documents/", 0) == 0)
                    c.Scans.push_back(file.substr(10));
        } else {
            Flatten(g, own, lines);
        }
    });
    if (target.empty()) {
        c.Source = PlaceSource(card.Details.Sources, inPlace);
    } else {
        referenced_.insert(target);
        const auto it = records_.find(target);
        if (it != records_.end()) {
            c.Source = PlaceSource(card.Details.Sources, SourceRecord(it->second));
        } else {
            Warn(n.Line, "Источник @" + std::string(target) + "@ не найден в файле.");
            TSource missing;
            missing.Title = "@" + std::string(target) + "@";
            c.Source = PlaceSource(card.Details.Sources, missing);
        }
    }
    return c;
}

void TMapper::Person(std::int32_t node, TImportedCard &card, std::vector<std::string> &lines)
{
    const TNode &n = doc_.Nodes[node];
    card.Xref = std::string(n.Xref);
    card.Line = n.Line;
    TPersonRecord &r = card.Record;
    r.Identifier.clear();
    std::vector<std::string> given, surnames, patronymics;
    auto addVariant = [](std::vector<std::string> &list, const std::string &v) {
        if (!v.empty() && (list.empty() || list.back() != v))
            list.push_back(v);
    };
    bool respelled = false;
    // Given name, surname and patronymic of each NAME, with its line.
    std::vector<std::pair<std::array<std::string, 3>, std::int32_t>> names;
    bool firstIsBirthName = false;
    std::vector<std::string> biography;
    bool haveComment = false;
    std::string firstTitle;
    bool haveBirth = false, haveDeath = false;

    ForEachChild(doc_, node, [&](std::int32_t c) {
        const TNode &f = doc_.Nodes[c];
        const std::string_view tag = f.Tag;
        if (tag == "NAME") {
            const TNameParts parts = Name(c, lines);
            const std::string g = NearestCp1251(parts.Given), s = NearestCp1251(parts.Surname),
                              p = NearestCp1251(parts.Patronymic);
            if (g != parts.Given || s != parts.Surname || p != parts.Patronymic) {
                respelled = true;
                lines.push_back(std::string(SpellingLabel) + ": " + parts.Original);
            }
            names.push_back({{g, s, p}, c});
            if (names.size() == 1) {
                const std::string type = AsciiUpper(Trim(doc_.ChildValue(c, "TYPE")));
                firstIsBirthName = type == "BIRTH" || type == "MAIDEN";
            }
        } else if (tag == "SEX") {
            const std::string sex = AsciiUpper(Trim(f.Value));
            if (sex == "M")
                r.Sex = 1;
            else if (sex == "F")
                r.Sex = 2;
            else if (sex != "U" && !sex.empty())
                lines.push_back(std::string(TagName("SEX")) + ": " + sex);
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, std::string(TagName("SEX")), lines); });
        } else if (TEventKind kind; EventKindOfTag(tag, kind)) {
            bool kept = true;
            TEvent event = Event(c, kind, card, lines, std::string(TagName(tag)), kept);
            // The first birth and death are the card's dates.
            bool &first = event.Kind == TEventKind::Birth ? haveBirth : haveDeath;
            if ((event.Kind == TEventKind::Birth || event.Kind == TEventKind::Death) && !first) {
                first = true;
                (event.Kind == TEventKind::Birth ? SetBirthValue : SetDeathValue)(r, event.Date);
                if (!kept)
                    ++data_.Report.InexactDates;
            }
            // Titles are what older files hold as a short description.
            if (event.Kind == TEventKind::Title && firstTitle.empty())
                firstTitle = OneLine(event.Description);
            card.Details.Events.push_back(std::move(event));
        } else if (tag == "SOUR") {
            card.Details.Citations.push_back(Citation(c, card, lines, std::string()));
        } else if (tag == "ASSO" || tag == "_ASSO") {
            card.Details.Associates.push_back(Participant(c, lines, std::string()));
        } else if (tag == "FAMC" || tag == "FAMS") {
            // Links; the pedigree and notes of FAMC are taken with the family.
            ForEachChild(doc_, c, [&](std::int32_t g) {
                if (doc_.Nodes[g].Tag != "PEDI")
                    Flatten(g, std::string(TagName(tag)), lines);
            });
        } else if (tag == "NOTE" || tag == "SNOTE") {
            const std::string text = NoteText(c);
            if (!haveComment && text.rfind(CommentNotePrefix, 0) == 0) {
                haveComment = true;
                r.Comment = OneLine(std::string_view(text).substr(CommentNotePrefix.size()));
            } else if (!text.empty()) {
                biography.push_back(CrLf(text));
            }
            ForEachChild(doc_, c, [&](std::int32_t g) { Flatten(g, std::string(TagName("NOTE")), lines); });
        } else if (tag == "OBJE") {
            Media(c, card, lines, true);
        } else if (tag != "CHAN") {
            Flatten(c, std::string(), lines);
        }
    });
    // No photo.jpg: the first picture marked as the person's, else the first
    // picture, is the photo; never a file a citation names as its scan.
    std::unordered_set<std::string> scans;
    ForEachCitation(card.Details, [&](TCitation &citation) {
        for (const std::string &scan : citation.Scans)
            scans.insert("documents/" + scan);
    });
    const auto isPhoto = [](const TMediaFile &f) { return f.Target == "photo.jpg"; };
    if (std::none_of(card.Files.begin(), card.Files.end(), isPhoto)) {
        TMediaFile *photo = nullptr;
        for (TMediaFile &f : card.Files)
            if (f.Picture > 0 && !scans.count(f.Target) && (!photo || f.Picture > photo->Picture))
                photo = &f;
        if (photo)
            photo->Target = "photo.jpg";
    }
    if (!haveComment)
        r.Comment = firstTitle;
    if (const std::string comment = NearestCp1251(r.Comment); comment != r.Comment) {
        lines.push_back(std::string(SpellingLabel) + ": " + r.Comment);
        r.Comment = comment;
    }
    // The first NAME is the preferred one: the card's current name, which is
    // its last variant; the others come before it in the file's order. Only
    // a first NAME said to be the birth name is the earliest, as written.
    if (!names.empty() && !firstIsBirthName)
        std::rotate(names.begin(), names.begin() + 1, names.end());
    for (const auto &[parts, nameNode] : names) {
        addVariant(given, parts[0]);
        addVariant(surnames, parts[1]);
        addVariant(patronymics, parts[2]);
        // Citations of the name stand on the variant it gave (or repeated).
        TNameDetails name;
        name.Variant = static_cast<int>(std::max({given.size(), surnames.size(), patronymics.size(), std::size_t(1)}) - 1);
        ForEachChild(doc_, nameNode, [&](std::int32_t h) {
            if (doc_.Nodes[h].Tag == "SOUR")
                name.Citations.push_back(Citation(h, card, lines, std::string(TagName("NAME"))));
        });
        if (!name.Citations.empty())
            card.Details.Names.push_back(std::move(name));
    }
    r.Name = JoinNamesText(given);
    r.Surname = JoinNamesText(surnames);
    r.Patronymic = JoinNamesText(patronymics);
    if (respelled)
        ++data_.Report.Respelled;
    std::string text;
    for (const std::string &b : biography) {
        if (!text.empty())
            text += "\r\n\r\n";
        text += b;
    }
    card.Biography = std::move(text);
}

std::int32_t TMapper::PersonPointedTo(std::int32_t node)
{
    const TNode &n = doc_.Nodes[node];
    if (Void(n))
        return -1;
    const std::string_view target = PointerTarget(n.Value);
    if (target.empty()) {
        Warn(n.Line, "Строка " + std::string(n.Tag) + " не ссылается ни на кого; пропущена.");
        return -1;
    }
    referenced_.insert(target);
    const auto it = people_.find(target);
    if (it == people_.end()) {
        Warn(n.Line, "Ссылка @" + std::string(target) + "@ не ведёт ни к одному человеку файла; пропущена.");
        return -1;
    }
    return it->second;
}

std::int32_t TMapper::FamilyPointedTo(std::int32_t node)
{
    const TNode &n = doc_.Nodes[node];
    if (Void(n))
        return -1;
    const std::string_view target = PointerTarget(n.Value);
    const auto it = target.empty() ? familyIndex_.end() : familyIndex_.find(target);
    if (it == familyIndex_.end()) {
        Warn(n.Line, "Ссылка " + std::string(Trim(n.Value)) + " не ведёт ни к одной семье файла; пропущена.");
        return -1;
    }
    return it->second;
}

void TMapper::Link()
{
    LinkFamilyMembers();
    TFamiliesOfPeople families = FamiliesOfPeople();
    LinkParents(families.ChildIn);
    BreakAncestorCircles();
    LinkSpousesAndChildren(families.PartnerIn);
    FamilyDetailsToText(families.PartnerIn);
}

// Families: partners and children as the family records say.
void TMapper::LinkFamilyMembers()
{
    for (TFamily &family : families_) {
        ForEachChild(doc_, family.Node, [&](std::int32_t c) {
            const std::string_view tag = doc_.Nodes[c].Tag;
            if (tag != "HUSB" && tag != "WIFE" && tag != "CHIL")
                return;
            const std::int32_t person = PersonPointedTo(c);
            if (person < 0)
                return;
            if (tag == "CHIL") {
                if (std::find(family.Children.begin(), family.Children.end(), person) == family.Children.end())
                    family.Children.push_back(person);
                return;
            }
            std::int32_t &slot = tag == "HUSB" ? family.Husband : family.Wife;
            if (slot >= 0 && slot != person)
                Warn(doc_.Nodes[c].Line, "У семьи второй " + std::string(tag == "HUSB" ? "муж" : "жена") +
                                             "; этот партнёр пропущен.");
            else
                slot = person;
        });
        if (family.Husband >= 0 && family.Husband == family.Wife) {
            Warn(doc_.Nodes[family.Node].Line, "Человек записан в семье и мужем, и женой; второй раз пропущен.");
            family.Wife = -1;
        }
        family.ChildPedigree.assign(family.Children.size(), std::string());
    }
}

// Each person's families: as a partner (FAMS order, then the families
// that name them without a FAMS), as a child (FAMC order, then the rest).
TMapper::TFamiliesOfPeople TMapper::FamiliesOfPeople()
{
    std::vector<TImportedCard> &cards = data_.Cards;
    const std::size_t count = cards.size();
    TFamiliesOfPeople of{std::vector<std::vector<std::int32_t>>(count), std::vector<std::vector<std::int32_t>>(count)};
    auto &partnerIn = of.PartnerIn;
    auto &childIn = of.ChildIn;
    for (std::size_t p = 0; p < count; ++p) {
        ForEachChild(doc_, personNodes_[p], [&](std::int32_t c) {
            const std::string_view tag = doc_.Nodes[c].Tag;
            if (tag != "FAMS" && tag != "FAMC")
                return;
            const std::int32_t f = FamilyPointedTo(c);
            if (f < 0)
                return;
            TFamily &family = families_[f];
            const std::int32_t self = static_cast<std::int32_t>(p);
            if (tag == "FAMS") {
                if (family.Husband != self && family.Wife != self) {
                    // The person says so; the family has room for them.
                    if (family.Husband < 0 && cards[p].Record.Sex != 2)
                        family.Husband = self;
                    else if (family.Wife < 0)
                        family.Wife = self;
                    else {
                        Warn(doc_.Nodes[c].Line, "Семья " + std::string(Trim(doc_.Nodes[c].Value)) +
                                                     " не называет этого человека супругом; ссылка пропущена.");
                        return;
                    }
                }
                if (std::find(partnerIn[p].begin(), partnerIn[p].end(), f) == partnerIn[p].end())
                    partnerIn[p].push_back(f);
            } else {
                auto it = std::find(family.Children.begin(), family.Children.end(), self);
                if (it == family.Children.end()) {
                    family.Children.push_back(self);
                    family.ChildPedigree.emplace_back();
                    it = family.Children.end() - 1;
                }
                family.ChildPedigree[it - family.Children.begin()] = AsciiUpper(Trim(doc_.ChildValue(c, "PEDI")));
                if (std::find(childIn[p].begin(), childIn[p].end(), f) == childIn[p].end())
                    childIn[p].push_back(f);
            }
        });
    }
    for (std::size_t f = 0; f < families_.size(); ++f) {
        const TFamily &family = families_[f];
        for (std::int32_t partner : {family.Husband, family.Wife})
            if (partner >= 0 && std::find(partnerIn[partner].begin(), partnerIn[partner].end(), f) == partnerIn[partner].end())
                partnerIn[partner].push_back(static_cast<std::int32_t>(f));
        for (std::int32_t child : family.Children)
            if (std::find(childIn[child].begin(), childIn[child].end(), f) == childIn[child].end())
                childIn[child].push_back(static_cast<std::int32_t>(f));
    }
    return of;
}

// How the biography names a PEDI value.
std::string PedigreeName(const std::string &pedi)
{
    if (pedi == "ADOPTED")
        return "усыновление";
    if (pedi == "FOSTER")
        return "приёмная семья";
    if (pedi == "SEALING")
        return "запечатывание";
    if (pedi == "BIRTH" || pedi.empty())
        return "по рождению";
    return pedi;
}

// Parents: the first family by birth; the others are text on both sides.
void TMapper::LinkParents(const std::vector<std::vector<std::int32_t>> &childIn)
{
    std::vector<TImportedCard> &cards = data_.Cards;
    auto pedigreeOf = [&](std::int32_t f, std::int32_t child) {
        const TFamily &family = families_[f];
        const auto it = std::find(family.Children.begin(), family.Children.end(), child);
        return family.ChildPedigree[it - family.Children.begin()];
    };
    auto parentsText = [&](const TFamily &family) {
        std::string text;
        if (family.Husband >= 0)
            text = DisplayName(family.Husband);
        if (family.Wife >= 0)
            text += (text.empty() ? "" : ", ") + DisplayName(family.Wife);
        return text.empty() ? std::string("семья без родителей") : text;
    };
    for (std::size_t p = 0; p < cards.size(); ++p) {
        bool haveParents = false;
        const std::int32_t self = static_cast<std::int32_t>(p);
        for (std::int32_t f : childIn[p]) {
            const std::string pedi = pedigreeOf(f, self);
            const bool birth = pedi.empty() || pedi == "BIRTH";
            const TFamily &family = families_[f];
            if (birth && !haveParents && family.Husband != self && family.Wife != self) {
                haveParents = true;
                cards[p].Father = family.Husband;
                cards[p].Mother = family.Wife;
                continue;
            }
            if (family.Husband == self || family.Wife == self)
                Warn(doc_.Nodes[family.Node].Line, "Человек записан ребёнком своей же семьи; эта связь пропущена.");
            lines_[p].push_back("Родители (" + PedigreeName(pedi) + "): " + parentsText(family));
            for (std::int32_t parent : {family.Husband, family.Wife})
                if (parent >= 0 && parent != self)
                    lines_[parent].push_back("Ребёнок (" + PedigreeName(pedi) + "): " + DisplayName(self));
        }
    }
}

// A person who is their own ancestor: the link that closes the circle goes
// into the text, so that every tree has an end.
void TMapper::BreakAncestorCircles()
{
    std::vector<TImportedCard> &cards = data_.Cards;
    const std::size_t count = cards.size();
    std::vector<char> state(count, 0);  // 0 new, 1 on the path, 2 done
    for (std::size_t start = 0; start < count; ++start) {
        if (state[start] != 0)
            continue;
        std::vector<std::pair<std::int32_t, int>> stack{{static_cast<std::int32_t>(start), 0}};
        state[start] = 1;
        while (!stack.empty()) {
            auto &[p, which] = stack.back();
            if (which == 2) {
                state[p] = 2;
                stack.pop_back();
                continue;
            }
            std::int32_t &parent = which == 0 ? cards[p].Father : cards[p].Mother;
            ++which;
            if (parent < 0)
                continue;
            if (state[parent] == 1) {
                Warn(cards[p].Line, "Предки человека @" + cards[p].Xref + "@ замыкаются в круг; связь с " +
                                        (which == 1 ? "отцом" : "матерью") + " записана в биографию.");
                lines_[p].push_back(std::string(which == 1 ? "Отец" : "Мать") + " (круг в родословной файла): " +
                                    DisplayName(parent));
                parent = -1;
                continue;
            }
            if (state[parent] == 0) {
                state[parent] = 1;
                stack.push_back({parent, 0});
            }
        }
    }
}

// Spouses and children in the order of each person's families.
void TMapper::LinkSpousesAndChildren(const std::vector<std::vector<std::int32_t>> &partnerIn)
{
    std::vector<TImportedCard> &cards = data_.Cards;
    for (std::size_t p = 0; p < cards.size(); ++p) {
        const std::int32_t self = static_cast<std::int32_t>(p);
        TImportedCard &card = cards[p];
        for (std::int32_t f : partnerIn[p]) {
            const TFamily &family = families_[f];
            const std::int32_t other = family.Husband == self ? family.Wife : family.Husband;
            if (other >= 0 && other != self &&
                std::find(card.Spouses.begin(), card.Spouses.end(), other) == card.Spouses.end())
                card.Spouses.push_back(other);
            for (std::int32_t child : family.Children)
                if ((cards[child].Father == self || cards[child].Mother == self) &&
                    std::find(card.Children.begin(), card.Children.end(), child) == card.Children.end())
                    card.Children.push_back(child);
        }
    }
}

// What the families say besides their members: events, attributes and
// citations of the couple on both partners' cards (each partner's copy names
// the other), the rest as text for both; in the order of each person's
// families, which the writers keep.
void TMapper::FamilyDetailsToText(const std::vector<std::vector<std::int32_t>> &partnerIn)
{
    for (std::size_t p = 0; p < partnerIn.size(); ++p)
        for (std::int32_t f : partnerIn[p])
            FamilyDetails(families_[f], static_cast<std::int32_t>(p));
}

void TMapper::FamilyDetails(const TFamily &family, std::int32_t partner)
{
    // The second partner's reading repeats the first's warnings.
    quiet_ = partner != (family.Husband >= 0 ? family.Husband : family.Wife);
    const std::int32_t other = partner == family.Husband ? family.Wife : family.Husband;
    const std::string prefix = other >= 0 ? "Брак с " + DisplayName(other) : std::string("Семья");
    const std::string spouse = other >= 0 ? ImportedCardMark(other) : std::string();
    TImportedCard &card = data_.Cards[partner];
    std::vector<std::string> &lines = lines_[partner];
    TRelationDetails relation;
    relation.Relation = TRelationKind::Spouse;
    relation.Card = spouse;
    ForEachChild(doc_, family.Node, [&](std::int32_t c) {
        const std::string_view tag = doc_.Nodes[c].Tag;
        if (tag == "HUSB" || tag == "WIFE" || tag == "CHIL" || tag == "CHAN")
            return;
        if (TEventKind kind; EventKindOfTag(tag, kind)) {
            bool kept = true;
            TEvent event = Event(c, kind, card, lines, Label(prefix, tag), kept);
            event.Couple = true;
            event.Spouse = spouse;
            card.Details.Events.push_back(std::move(event));
        } else if (tag == "SOUR") {
            relation.Citations.push_back(Citation(c, card, lines, prefix));
        } else {
            Flatten(c, prefix, lines);
        }
    });
    quiet_ = false;
    if (relation.Citations.empty())
        return;
    if (other >= 0)
        card.Details.Relations.push_back(std::move(relation));
    else
        card.Details.Citations.insert(card.Details.Citations.end(), relation.Citations.begin(), relation.Citations.end());
}

// The people the events name, linked to their cards, by the names the
// cards show (known only once every person is read).
void TMapper::NameLinkedPeople()
{
    for (TImportedCard &card : data_.Cards) {
        auto name = [&](TParticipant &p) {
            if (const std::int32_t linked = MarkedCard(p.Card); p.Name.empty() && linked >= 0)
                p.Name = DisplayName(linked);
        };
        for (TEvent &e : card.Details.Events)
            for (TParticipant &p : e.Participants)
                name(p);
        for (TParticipant &p : card.Details.Associates)
            name(p);
    }
}

// The families the cards hold, as an export of them makes them: one for each
// pair of parents a child has, one for each couple of spouses with no child.
// (A file's FAM records may be more: a family of one partner and no child, a
// couple in two families; the cards cannot tell those apart.)
std::size_t CardFamilies(const std::vector<TImportedCard> &cards)
{
    std::set<std::pair<std::int32_t, std::int32_t>> parents, couples;
    for (std::size_t c = 0; c < cards.size(); ++c) {
        const std::int32_t father = cards[c].Father, mother = cards[c].Mother;
        if ((father >= 0 || mother >= 0) && parents.emplace(father, mother).second && father >= 0 && mother >= 0)
            couples.insert(std::minmax(father, mother));
    }
    std::size_t childless = 0;
    for (std::size_t p = 0; p < cards.size(); ++p)
        for (const std::int32_t s : cards[p].Spouses)
            if (s >= 0 && s != std::int32_t(p) && couples.insert(std::minmax(std::int32_t(p), s)).second)
                ++childless;
    return parents.size() + childless;
}

TImportData TMapper::Run()
{
    Index();
    data_.Cards.resize(personNodes_.size());
    lines_.resize(personNodes_.size());
    for (std::size_t p = 0; p < personNodes_.size(); ++p)
        Person(personNodes_[p], data_.Cards[p], lines_[p]);
    Link();
    NameLinkedPeople();
    for (std::size_t p = 0; p < data_.Cards.size(); ++p) {
        TImportedCard &card = data_.Cards[p];
        // A couple's event with no other partner last: a writer may give it a
        // family of its own or none, and either way it comes back in its place.
        std::stable_partition(card.Details.Events.begin(), card.Details.Events.end(),
                              [](const TEvent &e) { return !IsCoupleEvent(e) || !e.Spouse.empty(); });
        for (const TEvent &e : card.Details.Events) {
            // A couple's event is on both cards: counted on the first partner's.
            if (!IsCoupleEvent(e) || MarkedCard(e.Spouse) < 0 || MarkedCard(e.Spouse) > static_cast<std::int32_t>(p))
                ++data_.Report.Events;
            else
                continue;
            data_.Report.Citations += e.Citations.size();
        }
        data_.Report.Citations += card.Details.Citations.size();
        for (const TNameDetails &n : card.Details.Names)
            data_.Report.Citations += n.Citations.size();
        for (const TRelationDetails &r : card.Details.Relations)
            if (MarkedCard(r.Card) > static_cast<std::int32_t>(p))
                data_.Report.Citations += r.Citations.size();
        // A file written from cards of an earlier import holds original dates in the biography.
        TakeUpEarlierDates(card.Record, card.Biography);
        if (lines_[p].empty())
            continue;
        const std::size_t before = card.Biography.size();
        card.Biography = AddToBiography(card.Biography, lines_[p]);
        if (card.Biography.size() != before)
            ++data_.Report.PeopleWithSection;
    }
    data_.Report.People = personNodes_.size();
    data_.Report.Families = CardFamilies(data_.Cards);
    for (std::int32_t r : doc_.Records) {
        const std::string_view tag = doc_.Nodes[r].Tag;
        if (tag == "INDI" || tag == "FAM" || tag == "HEAD" || tag == "TRLR" || tag == "SUBM" || tag == "SUBN")
            continue;
        if (doc_.Nodes[r].Xref.empty() || !referenced_.count(doc_.Nodes[r].Xref))
            ++data_.Report.OtherRecords;
    }
    data_.Report.Charset = doc_.Charset;
    data_.Report.Version = doc_.Version;
    data_.Report.Issues.insert(data_.Report.Issues.begin(), doc_.Issues.begin(), doc_.Issues.end());
    std::stable_sort(data_.Report.Issues.begin(), data_.Report.Issues.end(),
                     [](const TIssue &a, const TIssue &b) { return a.Line < b.Line; });
    data_.Report.SkippedLines = doc_.SkippedLines;
    return std::move(data_);
}

}  // namespace

std::string ImportedCardMark(std::int32_t card) { return "\x01" + std::to_string(card); }

std::int32_t MarkedCard(std::string_view link)
{
    std::int32_t card = -1;
    if (link.size() < 2 || link[0] != '\x01')
        return -1;
    const auto [end, error] = std::from_chars(link.data() + 1, link.data() + link.size(), card);
    return error == std::errc() && end == link.data() + link.size() ? card : -1;
}

bool EventOfLabel(std::string_view label, TEventKind &kind, std::string &tag)
{
    const std::string name = CapitalizedFirst(label);
    const auto is = [&](std::string_view t) {
        if (t.empty() || TagName(t) != name || !EventKindOfTag(t, kind))
            return false;
        tag = t == EventKindInfo(kind).Tag ? std::string() : std::string(t);
        return true;
    };
    return std::any_of(EventKinds().begin(), EventKinds().end(), [&](const TEventKindInfo &k) { return is(k.Tag); }) ||
           std::any_of(OtherEventTags().begin(), OtherEventTags().end(),
                       [&](const TOtherEventTag &t) { return is(t.Tag); });
}

TImportData MapGedcom(const TGedcomDocument &document)
{
    return TMapper(document).Run();
}

}  // namespace gedcom
