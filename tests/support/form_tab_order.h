#pragma once

#include <string>
#include <vector>

// The registration form's controls in the order Tab reaches them, in both backends:
// the layout table's order, leaving out what takes no focus (labels, the count status,
// the memo and each group's unchecked choices).
inline const std::vector<std::string>& FormTabOrder() {
    static const std::vector<std::string> order = {
        "noCycleRadio",
        "calendarRadio",
        "atLeastRadio",
        "deleteButton",
        "cancelButton",
        "resetButton",
        "okButton",
        "nameEdit",
        "pointsPerCountEdit",
        "goalMessageEdit",
        "goalEdit",
        "reminderOffRadio",
        "reminderTimeEdit",
        "reminderMondayCheck",
        "reminderTuesdayCheck",
        "reminderWednesdayCheck",
        "reminderThursdayCheck",
        "reminderFridayCheck",
        "reminderSaturdayCheck",
        "reminderSundayCheck",
    };
    return order;
}
