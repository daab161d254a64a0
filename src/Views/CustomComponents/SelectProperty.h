#ifndef SELECTPROPERTY_H
#define SELECTPROPERTY_H

class QWidget;

// Sets the dynamic property "select" and re-polishes, so that style sheet
// rules keyed on it apply at once.
void setSelectProperty(QWidget* widget, bool selected);

#endif // SELECTPROPERTY_H
