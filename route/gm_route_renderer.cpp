#include "route/gm_route_renderer.hpp"
