// Russian name forms the editor proposes: a patronymic from the father's
// name and a surname in the form of the child's sex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The patronymic a child of the given sex (1 male, 2 female) gets from the
// father's name: Пётр → Петрович / Петровна, Андрей → Андреевич / Андреевна,
// Илья → Ильич / Ильинична. Empty for another sex or an empty name; a name
// no rule fits is treated as ending in a consonant.
std::string PatronymicOf(std::string_view fatherName, std::int32_t sex);

// The father's surname in the form of the child's sex: Иванов → Иванова,
// Толстой → Толстая, Чайковский → Чайковская for a daughter; a son, and a
// surname that does not change (Черных, Шевченко), keep it as it is.
std::string SurnameForSex(std::string_view fatherSurname, std::int32_t sex);

// Whether a name is a patronymic by its form: one word in -ович, -евич, -ич,
// -овна, -евна, -ична, -инична, or the old "Петров сын" / "Петрова дочь".
bool IsPatronymicForm(std::string_view name);
