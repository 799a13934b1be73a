#include "UploadError.h"
