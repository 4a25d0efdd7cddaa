#include "cvdecode/run_configuration.h"

#include "config/type_nullary.h"

void RunConfiguration::declare(ConfigFile& config)
{
    const RunSettings d;
    config.declare("inputNTSC", StringType());
    config.declare("contrast", d.contrast);
    config.declare("brightness", d.brightness);
    config.declare("saturation", d.saturation);
    config.declare("hue", d.hue);
    config.declare("showClipping", d.showClipping);
    config.declare("chromaBandwidth", d.chromaBandwidth);
    config.declare("lumaBandwidth", d.lumaBandwidth);
    config.declare("rollOff", d.rollOff);
    config.declare("lobes", d.lobes);
    config.declare("aspectRatio", d.aspectRatio);
    config.declare("scanlineWidth", d.scanlineWidth);
    config.declare("scanlineProfile", d.scanlineProfile);
    config.declare("horizontalProfile", d.horizontalProfile);
    config.declare("scanlineBleeding", d.scanlineBleeding);
    config.declare("horizontalBleeding", d.horizontalBleeding);
    config.declare("zoom", d.zoom);
    config.declare("horizontalRollOff", d.horizontalRollOff);
    config.declare("verticalRollOff", d.verticalRollOff);
    config.declare("horizontalLobes", d.horizontalLobes);
    config.declare("verticalLobes", d.verticalLobes);
    config.declare("subPixelSeparation", d.subPixelSeparation);
    config.declare("phosphor", d.phosphor);
    config.declare("mask", d.mask);
    config.declare("maskSize", d.maskSize);
    config.declare("overscan", d.overscan);
    config.declare("combFilter", d.combFilter);
    config.declare("fftWisdom", d.fftWisdom);
    config.declare("compressor", d.compressor);
    config.declare("output", d.output);
}

void RunConfiguration::declareArguments(ConfigFile& config, const Array<String>& arguments)
{
    List<Value> values;
    for (int i = 0; i < arguments.count(); ++i)
        values.add(Value(arguments[i]));
    config.declare("arguments", values);
}

RunSettings RunConfiguration::read(ConfigFile& config)
{
    RunSettings s;
    s.inputNTSC = config.getString("inputNTSC");
    s.contrast = config.getDouble("contrast");
    s.brightness = config.getDouble("brightness");
    s.saturation = config.getDouble("saturation");
    s.hue = config.getDouble("hue");
    s.showClipping = config.getBoolean("showClipping");
    s.chromaBandwidth = config.getDouble("chromaBandwidth");
    s.lumaBandwidth = config.getDouble("lumaBandwidth");
    s.rollOff = config.getDouble("rollOff");
    s.lobes = config.getDouble("lobes");
    s.aspectRatio = config.getDouble("aspectRatio");
    s.scanlineWidth = config.getDouble("scanlineWidth");
    s.scanlineProfile = config.getInteger("scanlineProfile");
    s.horizontalProfile = config.getInteger("horizontalProfile");
    s.scanlineBleeding = config.getInteger("scanlineBleeding");
    s.horizontalBleeding = config.getInteger("horizontalBleeding");
    s.zoom = config.getDouble("zoom");
    s.horizontalRollOff = config.getDouble("horizontalRollOff");
    s.verticalRollOff = config.getDouble("verticalRollOff");
    s.horizontalLobes = config.getDouble("horizontalLobes");
    s.verticalLobes = config.getDouble("verticalLobes");
    s.subPixelSeparation = config.getDouble("subPixelSeparation");
    s.phosphor = config.getInteger("phosphor");
    s.mask = config.getInteger("mask");
    s.maskSize = config.getDouble("maskSize");
    s.overscan = config.getDouble("overscan");
    s.combFilter = config.getInteger("combFilter");
    s.fftWisdom = config.getString("fftWisdom");
    s.compressor = config.getString("compressor");
    s.output = config.getString("output");
    return s;
}
