/*
 * Tests UserErrorText, which turns any exception into a Russian sentence for the user, and
 * ErrorReason, which gives the reason text for a system error number.
 */
#include "store/StoreError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <system_error>

// Whatever reaches the top, the user reads what happened in Russian.
TEST(StoreError, EveryErrorTheUserSeesIsRussian)
{
    // A filesystem error names its quoted path before the reason, and a system error gets a
    // general prefix. A TStoreError's text is passed on as it is, and any other exception is
    // reported as internal with its what() text.
    const std::filesystem::filesystem_error noSpace("No space left on device", "/home/u/x",
                                                    std::make_error_code(std::errc::no_space_on_device));
    const std::system_error io(std::make_error_code(std::errc::io_error), "write");
    const struct {
        const std::exception &Error;
        std::string Text;
    } cases[] = {
        {std::bad_alloc(), "Не хватает памяти: действие не выполнено."},
        {noSpace, "Ошибка файловой системы (\"/home/u/x\"): на диске нет места."},
        {io, "Ошибка системы: ошибка ввода-вывода."},
        {TStoreError("Не удалось записать файл \"a\": на диске нет места.", ENOSPC),
         "Не удалось записать файл \"a\": на диске нет места."},
        {std::runtime_error("basic_string::_M_create"), "Внутренняя ошибка программы: basic_string::_M_create."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserErrorText(c.Error), c.Text);
    // An unknown error number still gives a sentence that shows the number.
    EXPECT_EQ(ErrorReason(12345), "неизвестная ошибка системы (код 12345)");
}
