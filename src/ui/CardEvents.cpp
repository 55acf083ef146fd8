/*
 * Keeps one signal hub for the whole process as a function-local static, built on its first use.
 */
#include "ui/CardEvents.h"

TCardEvents &TCardEvents::Instance()
{
    static TCardEvents events;
    return events;
}
