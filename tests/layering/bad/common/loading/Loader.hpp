#include "common/Framework.hpp"
