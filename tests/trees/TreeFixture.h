// Small storages for the tree tests: cards written as raw person.ini files,
// each card's surname being its own identifier, so that a tree's texts show
// which card every node stands for.
#pragma once

#include "common/TestFolder.h"

#include <string>
#include <vector>

struct TFixtureCard {
    std::string Id;
    std::string Father = {};
    std::string Mother = {};
    std::vector<std::string> Children = {};
};

inline void WriteCards(const TTestFolder &folder, const std::vector<TFixtureCard> &cards)
{
    for (const TFixtureCard &card : cards) {
        std::string ini = "[Main]\r\nSurname=" + card.Id + "\r\nFather=" + card.Father + "\r\nMother=" + card.Mother +
                          "\r\n";
        if (!card.Children.empty()) {
            ini += "\r\n[Children]\r\n";
            for (std::size_t i = 0; i < card.Children.size(); ++i)
                ini += "Child" + std::to_string(i) + "=" + card.Children[i] + "\r\n";
        }
        folder.MakeCard(card.Id, ini.c_str());
    }
}

// A pedigree that collapses completely: the root's parents F1 and M1, and
// the parents of Fk and Mk are always F(k+1) and M(k+1), up to generation
// `generations`. Its ancestor tree has 2^(generations+1) - 1 nodes from
// 2 * generations + 1 cards.
inline void WriteCollapsedPedigree(const TTestFolder &folder, int generations)
{
    std::vector<TFixtureCard> cards{{"R", "F1", "M1", {}}};
    for (int k = 1; k <= generations; ++k) {
        const std::string father = k < generations ? "F" + std::to_string(k + 1) : "";
        const std::string mother = k < generations ? "M" + std::to_string(k + 1) : "";
        cards.push_back({"F" + std::to_string(k), father, mother, {}});
        cards.push_back({"M" + std::to_string(k), father, mother, {}});
    }
    WriteCards(folder, cards);
}
