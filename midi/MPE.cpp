/*
 * Lays out two MPE zones that do not share channels: defining one deactivates the other if they
 * would overlap.
 */
#include "MPE.h"

#include "DiagnosticsLog.h"

MPE::MPE()
{
    dZone(0, 15);
    dZone(1, -1);
}

void MPE::dZone(int isUpper, int count)
{
    logMessage("MPE::dZone LU=%d NM=%d", isUpper, count);
    MpeZone& zone = isUpper ? upper : lower;
    if (count <= 0) {
        zone.deactivate();
        return;
    }
    if (count > 15)
        count = 15;
    zone.memberCount = count;
    if (isUpper) {
        zone.master = 15;
        zone.firstMember = 15 - count;
        // An upper zone of 5 has members 10 to 14; a lower zone of 15 ends before 1 + 15 = 16, and
        // 10 < 16 removes it.
        if (lower.firstMember <= 15 && 15 - count < lower.firstMember + lower.memberCount)
            lower.deactivate();
    } else {
        zone.master = 0;
        zone.firstMember = 1;
        if (count >= upper.firstMember)
            upper.deactivate();
    }
    channels[zone.master].pitchBendRange = 2;
    for (int c = zone.firstMember; c < zone.firstMember + count; ++c)
        channels[c].pitchBendRange = 48;
}
