#include "store/IniDocument.h"

#include <gtest/gtest.h>

// What the person and options files do not cover: the document's own rules
// for duplicates, odd lines and list sections.

TEST(IniDocument, WritesBackInDocumentOrder)
{
    TIniDocument ini("; top\nstray line\n[A]\nk=1\nno equals sign\n; inside\n\n\n[B]\n[C]\nx = y \n");
    ini.WriteString("a", "K", "2");        // found in another letter case: keeps its spelling
    ini.WriteString("A", "new", "");       // empty values are written too
    ini.WriteString("B", "b", "3");
    ini.WriteString("D", "d", "4");        // a new section goes to the end
    EXPECT_EQ(ini.Text(), "; top\r\nstray line\r\n[A]\r\nk=2\r\nno equals sign\r\n; inside\r\nnew=\r\n\r\n"
                          "[B]\r\nb=3\r\n\r\n[C]\r\nx=y\r\n\r\n[D]\r\nd=4\r\n");
    EXPECT_EQ(TIniDocument().Text(), "");
}

TEST(IniDocument, LinesWithoutEqualsSignOrBeforeTheFirstSectionAreNotFound)
{
    const TIniDocument ini("k=before\n[S]\nk\nkey = value = more\n=empty key\n");
    EXPECT_EQ(ini.Find("S", "k"), nullptr);
    EXPECT_EQ(ini.ReadString("S", "key", "-"), "value = more");
    EXPECT_EQ(ini.ReadString("S", "missing", "-"), "-");
    EXPECT_EQ(ini.ReadString("Other", "k", "-"), "-");
}

TEST(IniDocument, DuplicatesNeverComeToLight)
{
    // Reading takes the first key of the first section; deleting must not
    // let a shadowed duplicate take its place.
    TIniDocument ini("[Main]\nUseBirthday=1\nUseBirthday=0\n[Children]\nChild0=a\n[Main]\nUseObit=0\n"
                     "[children]\nChild0=old\nChild1=stale\n");
    EXPECT_TRUE(ini.ReadFlag("Main", "UseBirthday", false));
    EXPECT_TRUE(ini.ReadFlag("Main", "UseObit", true));
    ini.DeleteKey("Main", "UseBirthday");
    EXPECT_TRUE(ini.ReadFlag("Main", "UseBirthday", true));
    WriteIniList(ini, "Children", "Child", "x\r\n");
    EXPECT_EQ(ReadIniList(ini, "Children", "Child"), "x\r\n");
    EXPECT_EQ(ini.Text(), "[Main]\r\n\r\n[Main]\r\nUseObit=0\r\n\r\n[Children]\r\nChild0=x\r\n");
}

TEST(IniDocument, ListsKeepEveryEntryReadable)
{
    TIniDocument ini;
    WriteIniList(ini, "Spouses", "Spouse", "\r\na\n\n \t\rб\r\n");
    EXPECT_EQ(ini.Text(), "[Spouses]\r\nSpouse0=a\r\nSpouse1=\xE1\r\n");
    EXPECT_EQ(ReadIniList(ini, "Spouses", "Spouse"), "a\r\nб\r\n");
    WriteIniList(ini, "Spouses", "Spouse", "\r\n");
    EXPECT_EQ(ini.Text(), "");
}

TEST(IniDocument, ValuesStayOnTheirLine)
{
    TIniDocument ini;
    ini.WriteString("S", "k", "a\r\nb\nc\rd\r\n\r\n[X]");
    EXPECT_EQ(ini.Text(), "[S]\r\nk=a b c d  [X]\r\n");
}
