// The plug-in library's two exported functions, the only symbols a host looks up.
#pragma once

#include "host/FFGLTypes.h"
#include "platform/Export.h"

FX_EXPORT FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID);
FX_EXPORT void SetLogCallback(FFLogCallback callback);
