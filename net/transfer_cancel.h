// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cancelling transfers: every transfer a thread starts watches the flag its CancelScope installed and ends with
// TransferCancelled within a fraction of a second once it is raised.
#include "platform/cancel_flag.h"
