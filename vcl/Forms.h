#pragma once
// The unit of forms and of the application object, by the name programs
// include: the form (Form.h) and the application (Application.h).

#include "vcl/Application.h"
#include "vcl/Form.h"
