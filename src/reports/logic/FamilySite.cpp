/*
 * Builds a static family website from the cards of a storage folder: a page per person, per
 * surname and per place, a list of everyone, a place index, and an index page with search.
 * ReadReportPeople loads every card folder into TReportPerson entries, in the order
 * ListCardFolders gives. TSiteWriter then decides once who is shown in full, groups the visible
 * people by surname and by place, and writes every page into a hidden folder beside the target.
 * WriteFamilySite swaps that finished folder in for the target only after every file has been
 * written, so a failure or a cancel leaves any earlier site as it was. Pages in the p, s and l
 * subfolders reach the root with "../".
 */
#include "reports/logic/FamilySite.h"

#include "charts/logic/ChartLayout.h"
#include "frames/logic/PersonSummary.h"
#include "reports/logic/ReportHtml.h"
#include "store/CardFolders.h"
#include "store/DisplayText.h"
#include "store/Leftovers.h"
#include "store/FileIO.h"
#include "store/StorageScan.h"
#include "store/StoreError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The one stylesheet, written as style.css at the site root. Every page links it through Page's up
// prefix.
const char *const SiteStyle = R"(body { font-family: sans-serif; margin: 0; line-height: 1.45; color: #222; }
nav { background: #eee; padding: .5em 1em; }
main { max-width: 50em; margin: 0 auto; padding: .5em 1em 2em; }
a { color: #1a4c8b; }
h1 { font-size: 1.6em; margin: .4em 0; }
h2 { font-size: 1.2em; margin: 1.2em 0 .4em; }
ul.columns { columns: 16em; padding-left: 1.2em; }
img.photo { max-width: 100%; max-height: 20em; }
.chart { display: flex; flex-direction: column; gap: .3em; font-size: .85em; }
.chart div.row { display: flex; gap: .3em; }
.chart div.row > * { flex: 1; border: 1px solid #999; border-radius: .3em; padding: .2em .4em; min-width: 0;
  overflow-wrap: anywhere; }
input[type=search] { width: 100%; max-width: 30em; font-size: 1.1em; padding: .3em; box-sizing: border-box; }
)";

// The search of the index page: the people of data.js whose name holds every
// word typed (ё as е, any case); a query in the address (?q=...) is searched at once.
const char *const SiteSearchScript = R"((function () {
  'use strict';
  var people = window.KINLORE_PEOPLE || [];
  var input = document.getElementById('q');
  var list = document.getElementById('results');
  var status = document.getElementById('status');
  if (!input || !list) return;
  function fold(text) { return text.toLowerCase().replace(/ё/g, 'е'); }
  var names = people.map(function (p) { return fold(p[0]); });
  function show() {
    var words = fold(input.value).split(/\s+/).filter(function (w) { return w.length > 0; });
    list.textContent = '';
    status.textContent = '';
    if (words.length === 0) return;
    var found = 0;
    for (var i = 0; i < people.length; i++) {
      var name = names[i];
      if (!words.every(function (w) { return name.indexOf(w) >= 0; })) continue;
      if (++found > 200) continue;
      var item = document.createElement('li');
      var link = document.createElement('a');
      link.href = people[i][2];
      link.textContent = people[i][0];
      item.appendChild(link);
      if (people[i][1]) item.appendChild(document.createTextNode(' (' + people[i][1] + ')'));
      list.appendChild(item);
    }
    status.textContent = found === 0 ? 'Никого не найдено.' : found > 200 ? 'Найдено ' + found + ', показаны первые 200.' : 'Найдено: ' + found + '.';
  }
  input.addEventListener('input', show);
  var query = new URLSearchParams(window.location.search).get('q');
  if (query) { input.value = query; show(); }
})();
)";

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else if (c == '<') {
            json += "\\u003c";  // never a closing tag, wherever the data may end up
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string Trimmed(std::string_view text)
{
    // Only space, tab, CR and LF count as blank, so "  Москва\n" becomes "Москва" and other
    // whitespace characters are kept.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Writes one whole site for a fixed list of people. The constructor settles who is visible, and
// Write creates the folders and every page. people and options are held by reference, so both must
// outlive the writer.
class TSiteWriter {
public:
    // year_ is options.Year when positive, otherwise the current year. It is the reference year
    // for every living check.
    TSiteWriter(const std::vector<TReportPerson> &people, const TSiteOptions &options)
        : people_(people), options_(options), year_(options.Year > 0 ? options.Year : CurrentYear())
    {
        visible_.resize(people.size());
        for (std::size_t i = 0; i < people.size(); ++i)
            index_.emplace(people[i].Record.Identifier, static_cast<int>(i));
        // Each person's living check gets as family the records of parents and children found
        // through IndexOf. Missing or unknown relatives are therefore left out.
        for (std::size_t i = 0; i < people.size(); ++i) {
            TLivingFamily family;
            const TPersonRecord &record = people[i].Record;
            for (const std::string *parent : {&record.Father, &record.Mother})
                if (const int at = IndexOf(*parent); at >= 0)
                    family.Parents.push_back(&Record(at));
            for (const std::string &child : ReportChildren(record))
                if (const int at = IndexOf(child); at >= 0)
                    family.Children.push_back(&Record(at));
            // LivingInFull makes everyone visible. Otherwise a person IsLiving judges living is
            // hidden, and Living counts the hidden people, so it stays 0 when LivingInFull is set.
            visible_[i] = options.LivingInFull || !IsLiving(people[i], year_, options.LivingYears, family);
            report_.Living += visible_[i] ? 0 : 1;
        }
        // People counts every entry, including cards that could not be read.
        report_.People = people.size();
    }

    TSiteReport Write(const fs::path &folder)
    {
        root_ = folder;
        // The subfolders p, s, l and img come first, because WritePerson and the other writers put
        // files straight into them.
        for (const char *sub : {"p", "s", "l", "img"})
            MakeFolder(root_ / sub);
        // Must run before any person page is written: Events links places through placePage_,
        // which this fills.
        CollectSurnamesAndPlaces();
        for (std::size_t i = 0; i < people_.size(); ++i) {
            // Before person i the callback receives i and the total, so with 3 people it is called
            // with (0,3), (1,3) and (2,3). A false result throws TSiteCancelled and no further
            // page is written.
            if (options_.Progress && !options_.Progress(i, people_.size()))
                throw TSiteCancelled();
            WritePerson(static_cast<int>(i));
        }
        WriteSurnames();
        WritePlaces();
        WriteIndex();
        WriteFile("style.css", SiteStyle);
        WriteFile("search.js", SiteSearchScript);
        // The mark file is what a later run looks for when it decides whether a non-empty target
        // folder is an earlier site it may replace.
        WriteFile(std::string(SiteMarkFileName),
                  "Сайт семьи, записанный программой Kinlore. Папку можно заменить новым сайтом.\n");
        return report_;
    }

private:
    const TPersonRecord &Record(int i) const { return people_[static_cast<std::size_t>(i)].Record; }
    bool Visible(int i) const { return visible_[static_cast<std::size_t>(i)]; }

    // Returns -1 for an empty identifier, an unknown one, or a card that could not be read. Such
    // relatives therefore never get a link or a chart box.
    int IndexOf(const std::string &identifier) const
    {
        if (identifier.empty())
            return -1;
        const auto found = index_.find(identifier);
        return found == index_.end() || people_[static_cast<std::size_t>(found->second)].Missing ? -1 : found->second;
    }

    // Page names follow positions in people_, not identifiers: person 0 gets p/1.html.
    static std::string PersonPage(int i) { return "p/" + std::to_string(i + 1) + ".html"; }

    // Hidden people appear everywhere under LivingPersonText instead of their name.
    std::string Name(int i) const { return Visible(i) ? ReportFullName(Record(i)) : std::string(LivingPersonText); }

    // A link to a person's page from a page `up` folders below the root; with
    // the person's dates unless on a living person's page, which holds none.
    std::string PersonLink(int i, const char *up = "../", bool withDates = true) const
    {
        // Dates are added only for visible people, so nothing shown for a hidden person reveals
        // dates.
        std::string html = "<a href=\"" + std::string(up) + PersonPage(i) + "\">" + HtmlEscaped(Name(i)) + "</a>";
        if (withDates && Visible(i)) {
            const std::string dates = ChartDatesText(Record(i));
            if (!dates.empty())
                html += " (" + HtmlEscaped(dates) + ")";
        }
        return html;
    }

    std::string SurnameKey(int i) const
    {
        // Everyone whose surname text is empty shares a single group, "(без фамилии)".
        const std::string surname = NameVariantsText(Record(i).Surname);
        return surname.empty() ? "(без фамилии)" : surname;
    }

    // Only visible people with a readable card enter the surname groups and the place lists, so
    // hidden people have no surname or place entries. Each place keeps (person, event) pairs, one
    // for each event that names it after trimming.
    void CollectSurnamesAndPlaces()
    {
        for (std::size_t i = 0; i < people_.size(); ++i) {
            const int person = static_cast<int>(i);
            if (people_[i].Missing || !Visible(person))
                continue;
            surnames_[SurnameKey(person)].push_back(person);
            const std::vector<TEvent> &events = people_[i].Details.Events;
            for (std::size_t e = 0; e < events.size(); ++e) {
                const std::string place = Trimmed(events[e].Place);
                if (!place.empty())
                    places_[place].push_back({person, static_cast<int>(e)});
            }
        }
        // Pages are numbered in the std::map order of the keys, which is byte order: the first
        // surname in that order gets s/1.html, and places are numbered the same way under l/.
        int number = 0;
        for (auto &[surname, members] : surnames_) {
            surnamePage_[surname] = "s/" + std::to_string(++number) + ".html";
            // Members are sorted by full name. stable_sort keeps equal names in storage order, so
            // the surname pages come out the same on every run.
            std::stable_sort(members.begin(), members.end(),
                             [&](int a, int b) { return ReportFullName(Record(a)) < ReportFullName(Record(b)); });
        }
        number = 0;
        for (const auto &entry : places_)
            placePage_[entry.first] = "l/" + std::to_string(++number) + ".html";
        report_.Surnames = surnames_.size();
        report_.Places = places_.size();
    }

    // up is "../" for pages in a subfolder and "" for root pages. It prefixes the stylesheet and
    // the three navigation links. scripts goes just before </body>.
    std::string Page(const std::string &title, const char *up, const std::string &body, const std::string &scripts = {})
    {
        std::string html = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
        html += HtmlEscaped(title);
        html += "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(up) + "style.css\">\n</head>\n<body>\n";
        html += "<nav><a href=\"" + std::string(up) + "index.html\">Фамилии и поиск</a> · <a href=\"" +
                std::string(up) + "people.html\">Все люди</a> · <a href=\"" + std::string(up) +
                "places.html\">Места</a></nav>\n<main>\n";
        html += body;
        html += "</main>\n" + scripts + "</body>\n</html>\n";
        return html;
    }

    void MakeFolder(const fs::path &path)
    {
        std::error_code error;
        // create_directory reports no error when the folder already exists, so only a real failure
        // throws.
        fs::create_directory(path, error);
        if (error)
            throw TStoreError("Не удалось создать папку «" + path.string() + "»: " + error.message() + ".",
                              error.value());
    }

    void WriteFile(const std::string &relative, std::string_view text)
    {
        const fs::path path = root_ / relative;
        // "wb" truncates any existing file and writes the bytes as given.
        std::FILE *file = std::fopen(path.c_str(), "wb");
        bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // errno is taken right after the write, before fclose can change it. When it is 0, EIO is
        // reported instead, so the message always has a reason.
        const int error = errno;
        if (file && std::fclose(file) != 0)
            written = false;
        if (!written)
            throw TStoreError("Не удалось записать файл «" + path.string() + "»: " + ErrorReason(error ? error : EIO) +
                                  ".",
                              error);
    }

    // A hidden person's page shows only the name, the relatives without dates and any source
    // notes. The photo, dates, sex, events and ancestor chart appear only for visible people with
    // a readable card.
    void WritePerson(int i)
    {
        const TReportPerson &person = people_[static_cast<std::size_t>(i)];
        const TPersonRecord &record = person.Record;
        const bool visible = Visible(i);
        std::string body = "<h1>" + HtmlEscaped(Name(i)) + "</h1>\n";
        std::vector<std::string> notes;
        // Each non-empty citation gets the next note number on this page and a superscript link to
        // #sN. The list at the end gives its Nth item the id sN, so the numbers and anchors line
        // up. A citation with empty text gets no number.
        const auto cite = [&](const std::vector<TCitation> &citations) {
            std::string marks;
            for (const TCitation &citation : citations) {
                const std::string text = CitationText(person.Details, citation);
                if (text.empty())
                    continue;
                notes.push_back(text);
                const std::string n = std::to_string(notes.size());
                marks += "<sup><a href=\"#s" + n + "\">" + n + "</a></sup>";
            }
            return marks;
        };
        if (visible && !person.Missing) {
            if (!person.Photo.empty()) {
                const std::string image = "img/" + std::to_string(i + 1) + ".jpg";
                std::error_code error;
                // The photo is copied to img/N.jpg, where N is the page number. If the copy fails,
                // the error-code overload throws nothing and the image is left off the page.
                if (fs::copy_file(person.Photo, root_ / image, fs::copy_options::overwrite_existing, error))
                    body += "<p><img class=\"photo\" src=\"../" + image + "\" alt=\"Фотография\"></p>\n";
            }
            body += "<p>" + cite(person.Details.Citations);
            // Sex 1 and 2 choose the masculine or feminine verb. Any other value gets the neutral
            // "Дата рождения" or "Дата смерти" wording.
            const bool man = record.Sex == 1, woman = record.Sex == 2;
            const TDateValue birth = BirthValue(record), death = DeathValue(record);
            if (!IsUnknownDate(birth))
                body += std::string(man ? "Родился: " : woman ? "Родилась: " : "Дата рождения: ") +
                        HtmlEscaped(DateValueText(birth)) + "<br>\n";
            if (!IsUnknownDate(death))
                body += std::string(man ? "Умер: " : woman ? "Умерла: " : "Дата смерти: ") +
                        HtmlEscaped(DateValueText(death)) + "<br>\n";
            body += "Пол: " + HtmlEscaped(SexName(record.Sex)) + "</p>\n";
            body += Events(person, cite);
        }
        // Relatives passes visibility as the dates switch, so a hidden person's page shows none of
        // the relatives' dates either.
        body += Relatives(i, visible);
        if (visible)
            body += AncestorChart(i);
        if (!notes.empty()) {
            body += "<h2>Источники</h2>\n<ol>\n";
            for (std::size_t n = 0; n < notes.size(); ++n)
                body += "<li id=\"s" + std::to_string(n + 1) + "\">" + HtmlEscaped(notes[n]) + "</li>\n";
            body += "</ol>\n";
        }
        WriteFile(PersonPage(i), Page(Name(i), "../", body));
    }

    template <typename TCite>
    std::string Events(const TReportPerson &person, TCite &cite)
    {
        // Lists the events in date order as list items. Each event's place becomes a link to its
        // place page, and each event's citations are added through cite, which shares the page's
        // note numbering.
        const std::vector<TEvent> &events = person.Details.Events;
        std::string list;
        bool birthSeen = false, deathSeen = false;
        for (int e : EventsInDateOrder(events)) {
            TEvent event = events[static_cast<std::size_t>(e)];
            // The card's own birth and death stand above; here only what they say besides the date.
            bool &seen = event.Kind == TEventKind::Birth ? birthSeen : deathSeen;
            // Only the first birth and the first death are compared. When one carries nothing but
            // its kind and date, it is skipped because the header already shows that date. Later
            // ones are always listed.
            if ((event.Kind == TEventKind::Birth || event.Kind == TEventKind::Death) && !seen) {
                seen = true;
                TEvent bare;
                bare.Kind = event.Kind;
                bare.Date = event.Date;
                if (event == bare)
                    continue;
            }
            // The place is trimmed as CollectSurnamesAndPlaces trimmed it, so the key is found in
            // placePage_. It is then cleared from the event so EventLineText does not repeat it as
            // text.
            const std::string place = Trimmed(event.Place);
            event.Place.clear();
            list += "<li>" + HtmlEscaped(EventLineText(event));
            if (!place.empty())
                list += " — <a href=\"../" + placePage_[place] + "\">" + HtmlEscaped(place) + "</a>";
            list += cite(event.Citations) + "</li>\n";
        }
        return list.empty() ? std::string() : "<h2>События</h2>\n<ul>\n" + list + "</ul>\n";
    }

    std::string Relatives(int i, bool dates)
    {
        const auto link = [&](int person) { return PersonLink(person, "../", dates); };
        const TPersonRecord &record = Record(i);
        std::string html;
        // The Родители section appears when at least one parent is found. Spouses and children get
        // their own sections only when one of them is found.
        const int father = IndexOf(record.Father), mother = IndexOf(record.Mother);
        if (father >= 0 || mother >= 0) {
            html += "<h2>Родители</h2>\n<ul>\n";
            if (father >= 0)
                html += "<li>Отец: " + link(father) + "</li>\n";
            if (mother >= 0)
                html += "<li>Мать: " + link(mother) + "</li>\n";
            html += "</ul>\n";
        }
        std::string spouses, children;
        for (const std::string &id : ReportSpouses(record))
            if (const int spouse = IndexOf(id); spouse >= 0)
                spouses += "<li>" + link(spouse) + "</li>\n";
        for (const std::string &id : ReportChildren(record))
            if (const int child = IndexOf(id); child >= 0)
                children += "<li>" + link(child) + "</li>\n";
        if (!spouses.empty())
            html += "<h2>Супруги</h2>\n<ul>\n" + spouses + "</ul>\n";
        if (!children.empty())
            html += "<h2>Дети</h2>\n<ul>\n" + children + "</ul>\n";
        return html;
    }

    // Three generations: the grandparents above the parents above the person.
    std::string AncestorChart(int i)
    {
        const auto parents = [&](int person) {
            // A -1 person yields (-1, -1), so an absent parent's column simply shows "?" boxes for
            // both grandparents.
            return person < 0 ? std::pair{-1, -1} : std::pair{IndexOf(Record(person).Father), IndexOf(Record(person).Mother)};
        };
        const auto [father, mother] = parents(i);
        // With neither parent found there is no chart at all, not even a row of "?" boxes.
        if (father < 0 && mother < 0)
            return {};
        const auto [ff, fm] = parents(father);
        const auto [mf, mm] = parents(mother);
        const auto box = [&](int person) {
            // Unlike the Relatives links, chart boxes always ask for dates, which PersonLink still
            // gives only for visible people.
            return person < 0 ? std::string("<span>?</span>") : "<span>" + PersonLink(person) + "</span>";
        };
        return "<h2>Предки</h2>\n<div class=\"chart\">\n<div class=\"row\">" + box(ff) + box(fm) + box(mf) + box(mm) +
               "</div>\n<div class=\"row\">" + box(father) + box(mother) + "</div>\n<div class=\"row\"><span>" +
               HtmlEscaped(Name(i)) + "</span></div>\n</div>\n";
    }

    void WriteSurnames()
    {
        // Each surname page lists its members in the name order set in CollectSurnamesAndPlaces.
        for (const auto &[surname, members] : surnames_) {
            std::string body = "<h1>" + HtmlEscaped(surname) + "</h1>\n<ul>\n";
            for (int person : members)
                body += "<li>" + PersonLink(person) + "</li>\n";
            body += "</ul>\n";
            WriteFile(surnamePage_[surname], Page(surname, "../", body));
        }
    }

    void WritePlaces()
    {
        std::string index = "<h1>Места</h1>\n<ul class=\"columns\">\n";
        for (const auto &[place, events] : places_) {
            const std::string &page = placePage_[place];
            index += "<li><a href=\"" + page + "\">" + HtmlEscaped(place) + "</a></li>\n";
            std::string body = "<h1>" + HtmlEscaped(place) + "</h1>\n<ul>\n";
            for (const auto &[person, e] : events) {
                // The event is copied and its place cleared, because the page title already names
                // the place.
                TEvent event = people_[static_cast<std::size_t>(person)].Details.Events[static_cast<std::size_t>(e)];
                event.Place.clear();
                body += "<li>" + PersonLink(person) + ": " + HtmlEscaped(EventLineText(event)) + "</li>\n";
            }
            body += "</ul>\n";
            WriteFile(page, Page(place, "../", body));
        }
        index += "</ul>\n";
        // The place index sits at the root, so its links are the bare l/N.html paths and its Page
        // prefix is "".
        WriteFile("places.html", Page("Места", "", index));
    }

    void WriteIndex()
    {
        std::vector<int> everyone;
        // Only visible people with a readable card are listed or searchable, so hidden people
        // cannot be found by name.
        for (std::size_t i = 0; i < people_.size(); ++i)
            if (!people_[i].Missing && Visible(static_cast<int>(i)))
                everyone.push_back(static_cast<int>(i));
        std::stable_sort(everyone.begin(), everyone.end(), [&](int a, int b) {
            return ReportFullName(Record(a)) < ReportFullName(Record(b));
        });
        std::string data = "window.KINLORE_PEOPLE = [\n";
        std::string list = "<h1>Все люди</h1>\n<ul class=\"columns\">\n";
        for (int person : everyone) {
            // Each row is [name, dates, page path], the order in which search.js reads p[0], p[1]
            // and p[2]. The page path needs no prefix because search runs on the root index page.
            data += "[" + JsonString(ReportFullName(Record(person))) + "," + JsonString(ChartDatesText(Record(person))) +
                    "," + JsonString(PersonPage(person)) + "],\n";
            list += "<li>" + PersonLink(person, "") + "</li>\n";
        }
        data += "];\n";
        list += "</ul>\n";
        WriteFile("data.js", data);
        WriteFile("people.html", Page("Все люди", "", list));

        // The count shown is report_.People, which includes hidden people and unreadable cards.
        std::string body = "<h1>Сайт семьи</h1>\n<p>Людей: " + std::to_string(report_.People) + ".</p>\n"
                           "<h2>Поиск</h2>\n<form action=\"index.html\" method=\"get\" role=\"search\">"
                           "<label for=\"q\">Имя, фамилия или отчество:</label><br>\n"
                           "<input type=\"search\" id=\"q\" name=\"q\" autocomplete=\"off\"></form>\n"
                           "<p id=\"status\"></p>\n<ul id=\"results\"></ul>\n<h2>Фамилии</h2>\n<ul class=\"columns\">\n";
        for (const auto &[surname, members] : surnames_)
            body += "<li><a href=\"" + surnamePage_[surname] + "\">" + HtmlEscaped(surname) + "</a> (" +
                    std::to_string(members.size()) + ")</li>\n";
        body += "</ul>\n";
        WriteFile("index.html", Page("Сайт семьи", "", body,
                                     "<script src=\"data.js\"></script>\n<script src=\"search.js\"></script>\n"));
    }

    const std::vector<TReportPerson> &people_;
    const TSiteOptions &options_;
    int year_;
    fs::path root_;
    TSiteReport report_;
    std::vector<bool> visible_;
    std::unordered_map<std::string, int> index_;
    std::map<std::string, std::vector<int>> surnames_;
    std::map<std::string, std::vector<std::pair<int, int>>> places_;  // person, event
    std::map<std::string, std::string> surnamePage_, placePage_;
};

// A fresh hidden folder beside target, named after it.
fs::path MakeHiddenFolder(const fs::path &target, const char *kind)
{
    // With target /home/u/site and kind "site", the pattern is /home/u/.site.site-XXXXXX, and
    // mkdtemp replaces the six X's and creates the folder. Keeping the folder in the same parent
    // keeps the later renames on one filesystem.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + "." + kind + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw TStoreError("Не удалось создать папку рядом с «" + target.string() + "»: " + ErrorReason(errno) + ".",
                          errno);
    return pattern;
}

}  // namespace

// Reads every card folder of the storage into people, at the index the scan gives each card.
// Throws TSiteCancelled when the progress callback stops the scan.
std::vector<TReportPerson> ReadReportPeople(const std::string &storagePath, const TProgressReport &progress)
{
    const std::vector<std::string> names = ListCardFolders(storagePath);
    std::vector<TReportPerson> people(names.size());
    TScanOptions options;
    options.Listing = true;
    options.Progress = progress;
    TStorageScan scan(storagePath, names, options);
    const bool done = scan.Run([&](TScannedCard &card) {
        TReportPerson &person = people[card.Index];
        person.Record = card.Record;
        // The identifier is the card folder's name, which is the key index_ uses when the writer
        // looks relatives up.
        person.Record.Identifier = card.Name();
        // A card the scan reports an error for keeps whatever record it has, is marked Missing,
        // and has no details or photo read.
        if (!card.Error.empty()) {
            person.Missing = true;
            return;
        }
        std::string text;
        try {
            if (card.ReadFile(std::string(CardDetailsFileName).c_str(), text))
                person.Details = ParseCardDetails(text);
        } catch (const TStoreError &) {
            // Unreadable details leave the card with its dates alone.
        }
        // Runs even when the details file was absent or failed to parse, in which case Details is
        // still default-constructed.
        JoinCardDates(person.Record, person.Details);
        // A photo path is set only when the listing says the card has a photo. The file itself is
        // only read later, by the copy in WritePerson.
        if (card.Listed && card.Listing.Photo)
            person.Photo = (fs::path(CardFolderPath(storagePath, card.Name())) / ReportPhotoFileName).string();
    });
    if (!done)
        throw TSiteCancelled();
    // Remember is called only after a scan that ran to the end and only when Remembers() says so.
    if (scan.Remembers())
        scan.Remember();
    return people;
}

// A slash at the end leaves the normalised path with an empty filename, so "/home/u/site/" is
// reduced to "/home/u/site" before anything is checked.
TSiteReport WriteFamilySite(const std::vector<TReportPerson> &people, const std::string &folder,
                            const TSiteOptions &options)
{
    std::error_code error;
    fs::path target = fs::absolute(folder, error).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    const bool exists = fs::exists(target, error);
    if (exists) {
        if (!fs::is_directory(target, error))
            throw TStoreError("«" + target.string() + "» — не папка: сайт пишется в папку.");
        // An existing target is accepted only when it is empty or holds the site mark file. Any
        // other folder is refused before anything is written.
        if (!fs::is_empty(target, error) && !fs::is_regular_file(target / SiteMarkFileName, error))
            throw TStoreError("Папка «" + target.string() +
                              "» не пуста и не похожа на сайт семьи: выберите пустую папку или прежний сайт.");
    }
    fs::create_directories(target.parent_path(), error);
    // The new site is built in full in a hidden folder, and the guard records that folder as a
    // possible leftover while the work goes on.
    const fs::path building = MakeHiddenFolder(target, "site");
    const TLeftoverGuard buildingGuard(TLeftoverKind::HiddenFolder, building.string());
    TSiteReport report;
    try {
        report = TSiteWriter(people, options).Write(building);
    } catch (...) {
        RemoveFolderTree(building.string());
        throw;
    }
    // The old site (or the empty folder) steps aside, the new one takes its place.
    if (exists) {
        // mkdtemp creates the "old" folder empty, and on POSIX rename may replace an empty
        // directory, so the target can be moved onto it.
        const fs::path old = MakeHiddenFolder(target, "old");
        const TLeftoverGuard oldGuard(TLeftoverKind::HiddenFolder, old.string());
        // If the target cannot be moved aside, both hidden folders are removed and the target
        // stays as it was.
        if (std::rename(target.c_str(), old.c_str()) != 0) {
            const int failure = errno;
            RemoveFolderTree(building.string());
            RemoveFolderTree(old.string());
            throw TStoreError("Не удалось заменить папку «" + target.string() + "»: " + ErrorReason(failure) + ".",
                              failure);
        }
        if (std::rename(building.c_str(), target.c_str()) != 0) {
            const int failure = errno;
            // The new site could not take the place, so the old folder is moved back to the target
            // name before the error is thrown.
            std::rename(old.c_str(), target.c_str());
            RemoveFolderTree(building.string());
            throw TStoreError("Не удалось записать сайт в «" + target.string() + "»: " + ErrorReason(failure) + ".",
                              failure);
        }
        // The old site is removed only after the new one is in place.
        RemoveFolderTree(old.string());
    } else if (std::rename(building.c_str(), target.c_str()) != 0) {
        const int failure = errno;
        RemoveFolderTree(building.string());
        throw TStoreError("Не удалось записать сайт в «" + target.string() + "»: " + ErrorReason(failure) + ".",
                          failure);
    }
    return report;
}

TSiteReport WriteFamilySite(const std::string &storagePath, const std::string &folder, const TSiteOptions &options)
{
    std::error_code error;
    // Both paths are made canonical so that links and ".." cannot hide the storage inside the
    // target, or the target inside the storage.
    const fs::path storage = fs::weakly_canonical(storagePath, error);
    const fs::path target = fs::weakly_canonical(folder, error);
    // The target is refused when the storage's components are a prefix of the target's. Storage
    // /d/tree with target /d/tree/site is refused, while /d/treesite differs in its last component
    // and is allowed.
    const auto [end, at] = std::mismatch(storage.begin(), storage.end(), target.begin(), target.end());
    if (end == storage.end())
        throw TStoreError("Сайт нельзя записать в папку хранения или внутрь неё: выберите другую папку.");
    return WriteFamilySite(ReadReportPeople(storagePath, options.Progress), folder, options);
}
