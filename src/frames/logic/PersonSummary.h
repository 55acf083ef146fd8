// The preview frame's text for a card, without widgets.
#pragma once

#include "store/CardDetails.h"
#include "store/CardStore.h"

#include <string>
#include <vector>

// The names line (surname, name and patronymic, each in its one-line form,
// separated by single blanks even when empty), then "Дата рождения: " and
// "Дата смерти: " lines for dates that are not wholly unknown, then the
// comment as it stands. Lines end with CR LF; nothing follows the comment.
std::string PersonSummaryText(const TPersonRecord &record);
// The same with the card's events under the dates, in date order, one a
// line ("Крещение: 14 января 1850, с. Покровское; восприемник: Иванов
// Пётр"), each citation on a line of its own under its event. A birth or
// death that says nothing but the date shown above is left out.
std::string PersonSummaryText(const TPersonRecord &record, const TCardDetails &details);

// One event as the summary lists it, without its citations: "Крещение: 14
// января 1850, с. Покровское; восприемник: Иванов Пётр".
std::string EventLineText(const TEvent &event);

// The indexes of events in date order (true days); undated ones after the
// dated, in the order the card lists them.
std::vector<int> EventsInDateOrder(const std::vector<TEvent> &events);
