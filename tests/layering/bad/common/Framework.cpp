#include "engine/net/HttpClient.hpp"
#include "platform/Device.hpp"
#include "shell/Navigator.hpp"  // bad: the framework sits below the features
#include "packages/newthing/Client.hpp"  // bad: a folder in no layer
#include "loading/Loader.hpp"  // bad: reached relative to common/
#include <SDL.h>  // bad: no SDL above the engine
