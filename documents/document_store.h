// The document store: the store format (documents/store_format.h) written
// and read in the store folder (documents/store_folder.h).
#pragma once

#include "documents/store_folder.h"
#include "documents/store_format.h"
