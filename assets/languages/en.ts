<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- English wording where the source texts are placeholders: the counters'
     captions sit under the number's display, so they name the unit only. -->
<context>
    <name>uiMainWindow</name>
    <message numerus="yes">
        <source>%n camera(s)</source>
        <translation>
            <numerusform>camera</numerusform>
            <numerusform>cameras</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n recorder(s)</source>
        <translation>
            <numerusform>recorder</numerusform>
            <numerusform>recorders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n clip(s)</source>
        <translation>
            <numerusform>clip</numerusform>
            <numerusform>clips</numerusform>
        </translation>
    </message>
</context>
</TS>
