/* The calendars the national-language layer knows, by name and by the
 * short name of their calendar file. */
#include "drxnls.h"

static const lxetbnEnt cal_gregorian = {"Gregorian", "gregor"};
static const lxetbnEnt cal_japanese = {"Japanese Era", "jpnera"};
static const lxetbnEnt cal_buddhist = {"Buddhist", "buddh"};
static const lxetbnEnt cal_persian = {"Persian", "persia"};
static const lxetbnEnt cal_hijri = {"Hijri", "hijri"};
static const lxetbnEnt cal_minguo = {"Minguo", "minguo"};

const lxetbnEnt *const lxetbn[] = {
    NULL, &cal_gregorian, &cal_japanese, &cal_buddhist, &cal_persian, &cal_hijri, &cal_minguo, NULL,
};
