#include "store/CardStore.h"

TOptions Options;
