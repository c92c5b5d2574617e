#pragma once

#include <exception>
#include <string>

namespace kalvor::testsupport
{
    /** What messageOf answers when the action throws nothing. */
    inline constexpr const char* noException = "<no exception>";

    /** The message of the std::exception the action throws, or noException: lets a table
        of cases compare the sentence a user would see in one expectation. */
    template <typename Action>
    std::string messageOf (Action&& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }

        return noException;
    }
} // namespace kalvor::testsupport
