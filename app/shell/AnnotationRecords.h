// The least of the annotation layer's object record that the shell needs: its kind, its
// selection, the disappearing-ink opacity and step, and the text field of a text object. The
// annotation layer owns the full record.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

class MyVMObj {
public:
    static constexpr int64_t kObjTypeDisappearInk = 12;
    static constexpr int64_t kObjTypeText = 13;

    int64_t nObjType = 0;
    bool isSelected = false;
    float fDisappearInk_AlphaValue = 0;    // current opacity
    float fDisappearInk_AlphaInterval = 0; // opacity lost at each ink tick
    QPointer<QObject> textFieldObj;        // the editable field of a text object
};
