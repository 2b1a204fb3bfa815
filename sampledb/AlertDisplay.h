#pragma once
// AlertDisplay: where the sample database's notices to the user go. The GUI
// installs its alert reporter here (a modal box titled as given; it answers
// 1 without showing anything while alerts are switched off); tests install a
// recording one. With none installed nothing is shown and the answer is 1.
class AlertDisplay {
public:
    virtual ~AlertDisplay();
    virtual int showAlert(const char* title, const char* message) = 0;
};

void setAlertDisplay(AlertDisplay* display);
AlertDisplay* alertDisplay();
// The installed display's answer, or 1 when none is installed.
int showAlert(const char* title, const char* message);
