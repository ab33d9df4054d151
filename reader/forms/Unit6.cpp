#include "forms/Unit6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6()
{
    setupUi(this);
    FinishSetup();
}

TForm6::~TForm6() = default;
