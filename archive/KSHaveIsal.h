// KSHaveIsal.h -- KS_HAVE_ISAL: 1 where the build links ISA-L (it defines the macro then), 0
// elsewhere. The units with an ISA-L path include this before they test the value.
#pragma once

#ifndef KS_HAVE_ISAL
#define KS_HAVE_ISAL 0
#endif
