/*
 * Generates a family tree from a seed, the same for the same options, and writes each person as a
 * card folder. TFamilyBuilder grows clans breadth-first: each queued couple gets children, and
 * children may marry newcomers or, in cousin mode, waiting relatives and singles of other clans. A
 * new clan starts whenever the queue runs dry, until Count people exist. Only then are identifiers
 * assigned and people turned into TGeneratedCard records that point at each other by identifier.
 * Two mt19937 streams feed every step, so the order of the random draws fixes the output, and
 * WriteStorage writes the cards into an empty folder from up to eight threads.
 */
#include "generator/StorageGenerator.h"

#include "generator/PortraitJpeg.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"
#include "store/ListText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// The most recent year a generated date may fall in.
constexpr int LastYear = 2023;

// A man's index into MaleNames is kept, so his children's patronymic is read from the same row as
// his own name.
struct TMaleName {
    const char *Name;
    const char *SonPatronymic;
    const char *DaughterPatronymic;
};

constexpr TMaleName MaleNames[] = {
    {"Иван", "Иванович", "Ивановна"},           {"Пётр", "Петрович", "Петровна"},
    {"Алексей", "Алексеевич", "Алексеевна"},    {"Сергей", "Сергеевич", "Сергеевна"},
    {"Николай", "Николаевич", "Николаевна"},    {"Михаил", "Михайлович", "Михайловна"},
    {"Дмитрий", "Дмитриевич", "Дмитриевна"},    {"Андрей", "Андреевич", "Андреевна"},
    {"Василий", "Васильевич", "Васильевна"},    {"Фёдор", "Фёдорович", "Фёдоровна"},
    {"Александр", "Александрович", "Александровна"}, {"Григорий", "Григорьевич", "Григорьевна"},
    {"Яков", "Яковлевич", "Яковлевна"},         {"Павел", "Павлович", "Павловна"},
    {"Степан", "Степанович", "Степановна"},     {"Илья", "Ильич", "Ильинична"},
    {"Никита", "Никитич", "Никитична"},         {"Константин", "Константинович", "Константиновна"},
    {"Владимир", "Владимирович", "Владимировна"}, {"Борис", "Борисович", "Борисовна"},
    {"Тимофей", "Тимофеевич", "Тимофеевна"},    {"Егор", "Егорович", "Егоровна"},
    {"Кузьма", "Кузьмич", "Кузьминична"},       {"Лев", "Львович", "Львовна"},
    {"Семён", "Семёнович", "Семёновна"},        {"Матвей", "Матвеевич", "Матвеевна"},
    {"Афанасий", "Афанасьевич", "Афанасьевна"}, {"Фома", "Фомич", "Фоминична"},
};

// AddPerson also uses this list for people of unstated sex (0), since it takes MaleNames only for
// sex 1.
constexpr const char *FemaleNames[] = {
    "Анна",     "Мария",     "Екатерина", "Елена",      "Ольга",   "Татьяна",  "Наталья",
    "Евдокия",  "Прасковья", "Анастасия", "Софья",      "Варвара", "Ксения",   "Дарья",
    "Пелагея",  "Александра", "Вера",     "Надежда",    "Любовь",  "Галина",   "Нина",
    "Зинаида",  "Клавдия",   "Антонина",  "Валентина",  "Акулина", "Агафья",   "Марфа",
};

// Older spellings kept as the first variant of the name field.
struct TNameVariant {
    const char *Older;
    const char *Name;
};

// AddPerson matches the drawn name against Name; a match yields comma text with the older form
// first, so a drawn "Мария" becomes "Марья,Мария".
constexpr TNameVariant NameVariants[] = {
    {"Марья", "Мария"},   {"Наталия", "Наталья"}, {"София", "Софья"},   {"Аксинья", "Ксения"},
    {"Авдотья", "Евдокия"}, {"Федор", "Фёдор"},   {"Семен", "Семён"},   {"Петр", "Пётр"},
};

// Surnames in their male form.
constexpr const char *Surnames[] = {
    "Иванов",   "Петров",     "Смирнов",   "Кузнецов", "Попов",     "Васильев",  "Соколов",   "Михайлов",
    "Новиков",  "Фёдоров",    "Морозов",   "Волков",   "Алексеев",  "Лебедев",   "Семёнов",   "Егоров",
    "Павлов",   "Козлов",     "Степанов",  "Николаев", "Орлов",     "Андреев",   "Макаров",   "Никитин",
    "Захаров",  "Зайцев",     "Соловьёв",  "Борисов",  "Яковлев",   "Григорьев", "Романов",   "Воробьёв",
    "Сергеев",  "Кузьмин",    "Фролов",    "Александров", "Дмитриев", "Королёв", "Гусев",     "Киселёв",
    "Ильин",    "Максимов",   "Поляков",   "Сорокин",  "Виноградов", "Ковалёв",  "Белов",     "Медведев",
    "Антонов",  "Тарасов",    "Жуков",     "Баранов",  "Филиппов",  "Комаров",   "Давыдов",   "Беляев",
    "Герасимов", "Богданов",  "Осипов",    "Сидоров",  "Матвеев",   "Титов",     "Марков",    "Миронов",
    "Крылов",   "Куликов",    "Карпов",    "Власов",   "Мельников", "Денисов",   "Гаврилов",  "Тихонов",
    "Казаков",  "Афанасьев",  "Данилов",   "Савельев", "Тимофеев",  "Фомин",     "Чернов",    "Абрамов",
    "Мартынов", "Ефимов",     "Федотов",   "Щербаков", "Назаров",   "Калинин",   "Исаев",     "Чернышёв",
    "Быков",    "Маслов",     "Родионов",  "Коновалов", "Лазарев",  "Воронин",   "Климов",    "Филатов",
    "Пономарёв", "Голубев",   "Кудрявцев", "Прохоров", "Наумов",    "Потапов",   "Журавлёв",  "Овчинников",
    "Трофимов", "Леонов",     "Соболев",   "Ермаков",  "Колесников", "Гончаров", "Емельянов", "Никифоров",
    "Грачёв",   "Котов",      "Гришин",    "Ефремов",  "Архипов",   "Громов",    "Кириллов",  "Малышев",
    "Вишневский", "Покровский", "Успенский", "Преображенский", "Толстой", "Донской", "Трубецкой",
    "Шевченко", "Коваленко",  "Бондаренко", "Черных",  "Седых",     "Долгих",
};

constexpr const char *Comments[] = {
    "Учитель", "Крестьянин", "Купец второй гильдии", "Участник войны", "Врач", "Инженер",
    "Священник", "Портной", "Жил в Твери", "Служил на флоте", "Агроном", "Бухгалтер",
};

constexpr const char *Occupations[] = {
    "работал на заводе", "учительствовал в сельской школе", "служил в армии", "держал лавку",
    "работал врачом в уездной больнице", "занимался хлебопашеством", "был мастером на фабрике",
};

constexpr const char *Places[] = {
    "Твери", "Ярославле", "Костроме", "Вологде", "Рязани", "Калуге", "Туле", "Владимире", "Казани",
};

// Compares bytes, so UTF-8 tails match as long as both strings are UTF-8.
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The female form of a surname: Иванов → Иванова, Вишневский → Вишневская,
// Толстой → Толстая; Шевченко and Черных stay as they are.
std::string FemaleSurname(const std::string &male)
{
    for (std::string_view tail : {"ов", "ев", "ёв", "ин", "ын"})
        if (EndsWith(male, tail))
            return male + "а";
    // Cut lengths come from string_view sizes, which count UTF-8 bytes (two per Cyrillic letter).
    // So "ский" loses the four bytes of "ий" before "ая" is added, while for "ой" the whole tail
    // is replaced.
    for (std::string_view tail : {"ский", "цкий", "ой"})
        if (EndsWith(male, tail))
            return male.substr(0, male.size() - (tail == "ой" ? std::string_view("ой").size()
                                                               : std::string_view("ий").size())) +
                   "ая";
    // Any other ending, such as -енко or -ых, is returned unchanged.
    return male;
}

// A card date of the year: mostly full, sometimes only month and year or the
// year alone, now and then wholly unknown.
class TRandom {
public:
    // mt19937 is fully specified by the standard, so one seed gives one sequence on every
    // platform.
    explicit TRandom(std::uint32_t seed) : engine_(seed) {}
    // 0 to n - 1. The engine's output is the same everywhere; the reduction is ours.
    int Below(int n) { return int(engine_() % std::uint32_t(n)); }
    // True with probability p/100; it always consumes one draw, even for p of 0 or 100.
    bool Percent(int p) { return Below(100) < p; }
    template <typename T, std::size_t N>
    const T &Pick(const T (&items)[N])
    {
        // N comes from the array type, so only built-in arrays are accepted, not pointers.
        return items[std::size_t(Below(int(N)))];
    }

private:
    std::mt19937 engine_;
};

// Turns seconds counted from 2010-01-01 00:00 into a "yymmdd-hhmmss" identifier. Example: 90 gives
// day 14610 and second 90, that is 2010-01-01 00:01:30, and the result "100101-000130".
std::string ClockIdentifier(long long secondsSince2010)
{
    // Days to civil date (proleptic Gregorian), then "yymmdd-hhmmss".
    long long days = secondsSince2010 / 86400 + 14610;  // 2010-01-01 is day 14610 after 1970-01-01
    // The modulo and division expect a non-negative count; AssignIdentifiers passes only a growing
    // positive clock.
    const int secondOfDay = int(secondsSince2010 % 86400);
    // Moves to a day count whose years begin in March, so a leap day ends its year; an era of
    // 146097 days is 400 Gregorian years.
    days += 719468;
    const long long era = days / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    // yearOfEra (0 to 399) discounts the leap days before dayOfEra: one per 1460 days, none per
    // 36524, and one again at 146096.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March (0) to February (11); 153 days span five months of that
    // March-based pattern.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the following civil year, because the computed year began in
    // March.
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2);
    return ZeroPadded(unsigned(year % 100), 2) + ZeroPadded(month, 2) + ZeroPadded(day, 2) + "-" +
           ZeroPadded(unsigned(secondOfDay / 3600), 2) + ZeroPadded(unsigned(secondOfDay / 60 % 60), 2) +
           ZeroPadded(unsigned(secondOfDay % 60), 2);
}

// Every person lives in people_ by index; parents, spouses and children are indexes into it, and
// that index is also the card order.
class TFamilyBuilder {
public:
    // Events draw from a second stream seeded with Seed XOR a constant, so drawing them never
    // moves the main stream.
    explicit TFamilyBuilder(const TGeneratorOptions &options)
        : options_(options), random_(options.Seed), eventsRandom_(options.Seed ^ 0x5EEDu)
    {
    }

    // Each pass consumes one couple or, when the queue is empty, adds at least a husband, so the
    // loop ends once Count people exist. Couples are served first in, first out, so parents get
    // children before their children's marriages are served.
    std::vector<TGeneratedCard> Build()
    {
        people_.reserve(options_.Count);
        while (!Full()) {
            if (couples_.empty()) {
                StartClan();
                continue;
            }
            // The couple is copied before pop_front, because HaveChildren pushes new couples onto
            // the same deque.
            const TCouple couple = couples_.front();
            couples_.pop_front();
            HaveChildren(couple);
        }
        // Identifiers are made only now, because every relative must have one before any record
        // refers to it.
        return Cards();
    }

private:
    // Sex is 0 when unstated, 1 for a man and 2 for a woman, as AddPerson and FemaleSurname treat
    // it; an index field holds -1 when there is no such person.
    struct TPerson {
        int Sex = 0;
        std::string Name;                   // comma text
        std::vector<std::string> Surnames;  // earliest first
        std::string SurnameStem;            // the male form, passed to the children
        int FatherName = -1;                // index into MaleNames for a man, for the patronymic
        std::string Patronymic;
        int BirthYear = 0;
        TCardDate Birthday{UnknownCardDate};
        TCardDate Obit{UnknownCardDate};
        int Father = -1;
        int Mother = -1;
        std::vector<int> Spouses;
        std::vector<int> Children;
        bool Waiting = false;  // single, ready to marry someone of the families
    };
    // Indexes into people_ of a married pair whose children are still to be generated.
    struct TCouple {
        int Husband;
        int Wife;
    };

    // Also true at once when Count is 0, so Build then returns no cards.
    bool Full() const { return people_.size() >= options_.Count; }

    // One draw of 0 to 99 picks the precision: below 60 a full date, 60 to 79 month and year, 80
    // to 94 the year only, and 95 to 99 unknown. Days stop at 28 so every month is valid; for
    // example, kind 85 gives the year with month and day 0.
    TCardDate RandomDate(int year)
    {
        const int kind = random_.Below(100);
        if (kind < 60)
            return EncodeCardDate(unsigned(year), unsigned(1 + random_.Below(12)), unsigned(1 + random_.Below(28)));
        if (kind < 80)
            return EncodeCardDate(unsigned(year), unsigned(1 + random_.Below(12)), 0);
        if (kind < 95)
            return EncodeCardDate(unsigned(year), 0, 0);
        return TCardDate(UnknownCardDate);
    }

    // A person with the given surname (male form) and, when known, father.
    int AddPerson(int sex, int birthYear, const std::string &surnameStem, int father, int mother)
    {
        TPerson person;
        person.Sex = sex;
        person.BirthYear = birthYear;
        person.SurnameStem = surnameStem;
        // Only sex 2 gets the female form, so an unstated sex keeps the male form.
        person.Surnames.push_back(sex == 2 ? FemaleSurname(surnameStem) : surnameStem);
        std::string name;
        if (sex == 1) {
            person.FatherName = random_.Below(int(std::size(MaleNames)));
            name = MaleNames[person.FatherName].Name;
        } else {
            name = random_.Pick(FemaleNames);
        }
        person.Name = name;
        // 6% of people whose name has an older spelling get that spelling as the first variant.
        if (random_.Percent(6))
            for (const TNameVariant &variant : NameVariants)
                if (name == variant.Name)
                    person.Name = std::string(variant.Older) + "," + name;
        // With a father among the cards, the patronymic follows his name index. A newcomer gets a
        // random father's name 90% of the time and none otherwise, so newcomers consume one or two
        // extra draws.
        const int fatherName = father >= 0 ? people_[std::size_t(father)].FatherName
                                           : (random_.Percent(90) ? random_.Below(int(std::size(MaleNames))) : -1);
        if (fatherName >= 0)
            person.Patronymic = sex == 2 ? MaleNames[fatherName].DaughterPatronymic : MaleNames[fatherName].SonPatronymic;
        person.Birthday = RandomDate(birthYear);
        // Anyone born more than 90 years before LastYear is dead, and others die with a 25%
        // chance. Death falls 30 to 89 years after birth, capped at LastYear: born 1960 with a
        // draw of 59 gives 2049, stored as 2023.
        const bool dead = birthYear + 90 < LastYear || random_.Percent(25);
        if (dead) {
            const int deathYear = std::min(LastYear, birthYear + 30 + random_.Below(60));
            person.Obit = RandomDate(deathYear);
        }
        person.Father = father;
        person.Mother = mother;
        // The new index is the last position after push_back; father and mother must already be in
        // people_ for their Children lists to be updated.
        people_.push_back(std::move(person));
        const int index = int(people_.size()) - 1;
        if (father >= 0)
            people_[std::size_t(father)].Children.push_back(index);
        if (mother >= 0)
            people_[std::size_t(mother)].Children.push_back(index);
        return index;
    }

    // Someone from outside the storage's families: no parents among the cards.
    int AddNewcomer(int sex, int birthYear)
    {
        // The surname is drawn from the male list; AddPerson derives the female form for a woman.
        return AddPerson(sex, birthYear, random_.Pick(Surnames), -1, -1);
    }

    // The spouse for a person who marries: someone from outside the family.
    int FindSpouse(int person)
    {
        // Always creates a new person of the opposite sex, born within four years either side of
        // the partner.
        const TPerson &p = people_[std::size_t(person)];
        const int sex = p.Sex == 1 ? 2 : 1;
        return AddNewcomer(sex, p.BirthYear - 4 + random_.Below(9));
    }

    void Marry(int husband, int wife)
    {
        TPerson &man = people_[std::size_t(husband)];
        TPerson &woman = people_[std::size_t(wife)];
        man.Spouses.push_back(wife);
        woman.Spouses.push_back(husband);
        // Most wives take the husband's name; the maiden name stays first.
        const std::string married = FemaleSurname(man.SurnameStem);
        // Checking the latest surname keeps a woman who marries a namesake from getting the same
        // name twice; Surnames stays earliest first.
        if (random_.Percent(85) && woman.Surnames.back() != married)
            woman.Surnames.push_back(married);
        // Every marriage is queued, so a second marriage gets a set of children of its own.
        couples_.push_back({husband, wife});
    }

    void StartClan()
    {
        // Cousin-mode clans begin in 1500 to 1559, leaving room for many generations in which
        // relatives can meet; otherwise they begin in 1770 to 1819.
        const int husband = options_.CousinMarriages ? AddNewcomer(1, 1500 + random_.Below(60))
                                                     : AddNewcomer(1, 1770 + random_.Below(50));
        // Checking between husband and wife keeps the number of people from going past Count.
        if (Full())
            return;
        const int wife = FindSpouse(husband);
        Marry(husband, wife);
    }

    int ChildCount()
    {
        // The weights sum to 100, so the loop always returns. A roll of 30 passes 10 and 15,
        // leaving 5, which is under 25, so the couple gets two children.
        static constexpr int Weights[] = {10, 15, 25, 20, 15, 10, 5};  // 0 to 6 children, in percent
        int roll = random_.Below(100);
        for (int count = 0; count < int(std::size(Weights)); ++count) {
            if (roll < Weights[count])
                return count;
            roll -= Weights[count];
        }
        return 0;
    }

    void HaveChildren(const TCouple &couple)
    {
        // Children are born when the mother is 19 to 39. Sorting the years adds the eldest first,
        // so elder children get lower indexes.
        const int motherBirth = people_[std::size_t(couple.Wife)].BirthYear;
        std::vector<int> years;
        for (int i = ChildCount(); i > 0; --i)
            years.push_back(motherBirth + 19 + random_.Below(21));
        std::sort(years.begin(), years.end());
        const std::string stem = people_[std::size_t(couple.Husband)].SurnameStem;
        for (int year : years) {
            // Return rather than continue: the years are sorted, so once one is past LastYear all
            // later ones are too.
            if (Full() || year > LastYear)
                return;
            // Now and then a child's sex is not stated.
            const int sex = random_.Percent(2) ? 0 : 1 + random_.Below(2);
            const int child = AddPerson(sex, year, stem, couple.Husband, couple.Wife);
            // Children of unstated sex, those born in the last 20 years, and the 30% who stay
            // single are not married off.
            if (sex == 0 || year > LastYear - 20 || !random_.Percent(70))
                continue;
            if (options_.CousinMarriages) {
                MarryWithinTheFamilies(child);
                continue;
            }
            // Outside cousin mode, a child marries a newcomer, and with a 6% chance a second one,
            // never more than two. The argument order always puts the man first, whichever of the
            // two is the child.
            for (int marriage = 0; marriage < 2 && !Full(); ++marriage) {
                const int spouse = FindSpouse(child);
                if (sex == 1)
                    Marry(child, spouse);
                else
                    Marry(spouse, child);
                // Some marry a second time.
                if (!random_.Percent(6))
                    break;
            }
        }
    }

    // With cousin marriages: a relative of the same age if one is free, else
    // someone of another family, else the person mostly waits for a relative
    // to come along, and now and then marries a newcomer.
    void MarryWithinTheFamilies(int person)
    {
        int spouse = FindRelative(person);
        if (spouse < 0)
            spouse = FindSingle(person);
        if (spouse < 0 && random_.Percent(80)) {
            Wait(person);
            return;
        }
        if (spouse < 0) {
            // Full is checked only before creating a newcomer, since the other paths add no one.
            if (Full())
                return;
            spouse = FindSpouse(person);
        }
        // A partner found among waiters is marked taken only by this flag; FindSingle drops the
        // stale pool entry later. For a newcomer the flag is already false.
        people_[std::size_t(spouse)].Waiting = false;
        if (people_[std::size_t(person)].Sex == 1)
            Marry(person, spouse);
        else
            Marry(spouse, person);
    }

    // The candidate must be waiting, of the other sex (3 - 1 = 2, 3 - 2 = 1) and born within 10
    // years. They must share neither a known father nor a known mother, which rules out siblings
    // and half-siblings.
    bool CanMarry(int person, int candidate) const
    {
        const TPerson &p = people_[std::size_t(person)];
        const TPerson &c = people_[std::size_t(candidate)];
        return candidate != person && c.Waiting && c.Sex == 3 - p.Sex && std::abs(c.BirthYear - p.BirthYear) <= 10 &&
               (p.Father < 0 || p.Father != c.Father) && (p.Mother < 0 || p.Mother != c.Mother);
    }

    // A waiting first cousin, else a second cousin (the same grandparents or
    // great-grandparents, not the same parents).
    int FindRelative(int person)
    {
        // Climbs one generation per step, without duplicate ancestors, and for grandparents (step
        // 2) and great-grandparents (step 3) descends the same number of steps. The parents' step
        // is skipped because descending from it reaches only siblings. Self and siblings also show
        // up below the grandparents, but CanMarry rejects them, and a person with no parents ends
        // with an empty generation and -1.
        std::vector<int> generation{person};
        for (int up = 1; up <= 3; ++up) {
            std::vector<int> above;
            for (int p : generation)
                for (int parent : {people_[std::size_t(p)].Father, people_[std::size_t(p)].Mother})
                    if (parent >= 0 && std::find(above.begin(), above.end(), parent) == above.end())
                        above.push_back(parent);
            generation = std::move(above);
            if (up == 1)
                continue;
            std::vector<int> relatives = generation;
            for (int down = 0; down < up; ++down) {
                std::vector<int> below;
                for (int r : relatives)
                    below.insert(below.end(), people_[std::size_t(r)].Children.begin(),
                                 people_[std::size_t(r)].Children.end());
                relatives = std::move(below);
            }
            std::vector<int> candidates;
            for (int r : relatives)
                if (CanMarry(person, r) && std::find(candidates.begin(), candidates.end(), r) == candidates.end())
                    candidates.push_back(r);
            if (!candidates.empty())
                return candidates[std::size_t(random_.Below(int(candidates.size())))];
        }
        return -1;
    }

    // Someone waiting of about the same age, of any family.
    int FindSingle(int person)
    {
        // Each try looks in a pool of the other sex for the person's decade of birth or one either
        // side, chosen at random: born 1843 gives decade 184 and pools 183 to 185. map operator[]
        // creates an empty pool on lookup.
        const TPerson &p = people_[std::size_t(person)];
        for (int tries = 0; tries < 8;) {
            std::vector<int> &pool = waiting_[3 - p.Sex][p.BirthYear / 10 - 1 + random_.Below(3)];
            if (pool.empty()) {
                ++tries;
                continue;
            }
            const std::size_t at = std::size_t(random_.Below(int(pool.size())));
            const int candidate = pool[at];
            if (!people_[std::size_t(candidate)].Waiting) {
                // Married since: leaves the pool now.
                pool[at] = pool.back();
                pool.pop_back();
                continue;
            }
            if (CanMarry(person, candidate))
                return candidate;
            // Eight empty or unsuitable draws end the search with -1.
            ++tries;
        }
        return -1;
    }

    void Wait(int person)
    {
        TPerson &p = people_[std::size_t(person)];
        p.Waiting = true;
        // Keyed by the person's own sex and decade; the entry stays after a marriage until
        // FindSingle finds it stale.
        waiting_[p.Sex][p.BirthYear / 10].push_back(person);
    }

    // Half the cards take a clock identifier, and the clock grows by 1 to 900 seconds each time,
    // so these never repeat among themselves. The others are built from the latest surname, the
    // name variants, the patronymic and, when there is one, the birth date text.
    void AssignIdentifiers()
    {
        std::unordered_set<std::string> taken;
        long long clock = 0;
        identifiers_.resize(people_.size());
        for (std::size_t i = 0; i < people_.size(); ++i) {
            const TPerson &p = people_[i];
            std::string identifier;
            if (random_.Percent(50)) {
                // Cards made in the program and never renamed.
                clock += 1 + random_.Below(900);
                identifier = ClockIdentifier(clock);
            } else {
                // Cards renamed from their names and birth date.
                identifier = p.Surnames.back() + " " + NameVariantsText(p.Name);
                if (!p.Patronymic.empty())
                    identifier += " " + p.Patronymic;
                const std::string date = CardDateText(p.Birthday);
                if (!date.empty())
                    identifier += " " + date;
            }
            const std::string base = identifier;
            // A taken identifier is retried with a suffix against every identifier so far: a
            // second X becomes "X (2)" and a third "X (3)".
            for (int n = 2; !taken.insert(identifier).second; ++n)
                identifier = base + " (" + std::to_string(n) + ")";
            identifiers_[i] = identifier;
        }
    }

    // Maps indexes to identifiers in the given order; it needs AssignIdentifiers to have run.
    std::string IdentifierList(const std::vector<int> &people) const
    {
        std::vector<std::string> identifiers;
        for (int person : people)
            identifiers.push_back(identifiers_[std::size_t(person)]);
        return JoinList(identifiers);
    }

    // Uses CRLF line ends. Feminine forms are used for sex 2 and masculine ones otherwise.
    std::string Biography(const TPerson &p)
    {
        const std::string place = random_.Pick(Places);
        std::string text = "Родился в " + place + ".\r\n";
        // The place is drawn once and reused, so rebuilding the line for a woman costs no extra
        // draw.
        if (p.Sex == 2)
            text = "Родилась в " + place + ".\r\n";
        text += std::string("В молодости ") + random_.Pick(Occupations) + ".\r\n";
        if (!p.Children.empty())
            text += "Вырастил" + std::string(p.Sex == 2 ? "а" : "") + " детей: " +
                    std::to_string(p.Children.size()) + ".";
        else
            text += "Семейные предания о нём почти не сохранились.";
        return text;
    }

    // The events a card may have: a baptism on the day of birth in a parish
    // register with a godparent, now and then a census with the age. Drawn
    // from a generator of their own, so that the rest is as without them.
    std::string Details(const TPerson &p)
    {
        TCardDetails details;
        const TDecodedDate birth = DecodeCardDate(p.Birthday);
        // Only a known birth year allows events: a baptism with a 10% chance and a census with a
        // 4% chance, drawn independently.
        if (birth.Year != 0 && eventsRandom_.Percent(10)) {
            TSource metrics;
            metrics.Archive = "ЦГИА СПб";
            metrics.Fond = "19";
            metrics.Inventory = std::to_string(100 + eventsRandom_.Below(30));
            metrics.File = std::to_string(1 + eventsRandom_.Below(5000));
            metrics.Title = "Метрическая книга, " + std::to_string(birth.Year);
            details.Sources.push_back(metrics);
            TEvent baptism;
            baptism.Kind = TEventKind::Baptism;
            // The baptism takes the birthday with its precision; value_or gives an empty
            // TDateValue if parsing yields nothing.
            baptism.Date = ParseDateValue(p.Birthday).value_or(TDateValue{});
            baptism.Place = std::string("ц. в ") + eventsRandom_.Pick(Places);
            baptism.Participants.push_back(TParticipant{"восприемник", "", eventsRandom_.Pick(MaleNames).Name, "", {}});
            baptism.Citations.push_back(
                TCitation{0, std::to_string(1 + eventsRandom_.Below(300)), std::to_string(1 + eventsRandom_.Below(200)),
                          "", "", 3, {}, "", {}});
            details.Events.push_back(std::move(baptism));
        }
        if (birth.Year != 0 && eventsRandom_.Percent(4)) {
            TEvent census;
            census.Kind = TEventKind::Census;
            // The census falls 1 to 40 years after birth, and Age is that difference: born 1850
            // with a draw of 9 gives 1860 and age 10.
            const int year = birth.Year + 1 + eventsRandom_.Below(40);
            census.Date = ParseDateValue("00.00." + std::to_string(year)).value_or(TDateValue{});
            census.Age = std::to_string(year - birth.Year);
            details.Events.push_back(std::move(census));
        }
        return CardDetailsText(details);
    }

    // Card i is person i, and every identifier lookup relies on identifiers_ matching people_
    // index for index. The per-card draws come in a fixed order (comment, photo, biography,
    // documents), so reordering them changes all later cards for the same seed.
    std::vector<TGeneratedCard> Cards()
    {
        AssignIdentifiers();
        std::vector<TGeneratedCard> cards(people_.size());
        for (std::size_t i = 0; i < people_.size(); ++i) {
            const TPerson &p = people_[i];
            TPersonRecord &r = cards[i].Record;
            r.Identifier = identifiers_[i];
            r.Name = p.Name;
            // Joined earliest first, so a maiden name comes before married ones.
            r.Surname = JoinNamesText(p.Surnames);
            r.Patronymic = p.Patronymic;
            r.Birthday = p.Birthday;
            r.Obit = p.Obit;
            r.Sex = p.Sex;
            if (random_.Percent(8))
                r.Comment = random_.Pick(Comments);
            if (p.Father >= 0)
                r.Father = identifiers_[std::size_t(p.Father)];
            if (p.Mother >= 0)
                r.Mother = identifiers_[std::size_t(p.Mother)];
            r.Spouses = IdentifierList(p.Spouses);
            r.Children = IdentifierList(p.Children);
            // 2% of cards get a photo, 2% a biography and 1% a documents folder.
            cards[i].Photo = random_.Percent(2);
            if (random_.Percent(2))
                cards[i].Biography = Biography(p);
            cards[i].Documents = random_.Percent(1);
            cards[i].Details = Details(p);
        }
        return cards;
    }

    TGeneratorOptions options_;
    TRandom random_;
    TRandom eventsRandom_;
    std::vector<TPerson> people_;
    std::deque<TCouple> couples_;
    // People waiting to marry within the families, by sex and decade of birth.
    std::map<int, std::vector<int>> waiting_[3];
    std::vector<std::string> identifiers_;
};

// Binary mode writes the CRLF text byte for byte. A stream that failed to open also fails the
// write, so the one check after writing covers both.
void WritePlainFile(const std::string &path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The card folder is created first because SavePerson and every extra file go inside it; if
// creation fails, the card throws before anything is written.
void WriteCard(const std::string &folder, const TGeneratedCard &card)
{
    const std::string &identifier = card.Record.Identifier;
    if (!CreateCardFolder(folder, identifier))
        throw std::runtime_error("cannot create the card folder " + identifier);
    SavePerson(folder, card.Record);
    const std::string cardFolder = CardFolderPath(folder, identifier);
    if (card.Photo) {
        // The same portrait data is used for both the full and the small file.
        WritePlainFile(cardFolder + "/photo.jpg", PortraitJpeg());
        WritePlainFile(cardFolder + "/photo_small.jpg", PortraitJpeg());
    }
    if (!card.Biography.empty())
        WritePlainFile(cardFolder + "/biography.txt", card.Biography);
    if (!card.Details.empty())
        WritePlainFile(cardFolder + "/" + std::string(CardDetailsFileName), card.Details);
    if (card.Documents) {
        const std::string documents = DocumentsFolderPath(folder, identifier);
        // This overload throws std::filesystem::filesystem_error on failure; an existing folder is
        // not an error.
        fs::create_directory(documents);
        WritePlainFile(documents + "/свидетельство о рождении.txt",
                       "Копия метрической записи.\r\n" + card.Record.Birthday + "\r\n");
    }
}

} // namespace

std::vector<TGeneratedCard> GenerateFamily(const TGeneratorOptions &options)
{
    // A fresh builder per call, so equal options give equal cards.
    return TFamilyBuilder(options).Build();
}

void WriteStorage(const std::string &folder, const std::vector<TGeneratedCard> &cards)
{
    // Missing parent folders are made too; the folder must end up empty, or nothing is written.
    fs::create_directories(folder);
    if (!fs::is_empty(folder))
        throw std::runtime_error("the folder is not empty: " + folder);
    // Every card file is flushed to disk on its own; several writers at once
    // keep the disk busy instead of waiting for one flush after another.
    const std::size_t workers = std::min<std::size_t>(8, std::max<std::size_t>(1, cards.size() / 64));
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> threads;
    for (std::size_t worker = 0; worker < workers; ++worker)
        threads.emplace_back([&, worker] {
            try {
                for (std::size_t i = worker; i < cards.size(); i += workers)
                    WriteCard(folder, cards[i]);
            } catch (...) {
                // A worker stops at its first failure while the others keep writing.
                failures[worker] = std::current_exception();
            }
        });
    // Every thread is joined before any rethrow, since destroying a joinable std::thread calls
    // std::terminate.
    for (std::thread &thread : threads)
        thread.join();
    // Only the failure of the lowest-numbered failed worker is rethrown; the others are dropped.
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
