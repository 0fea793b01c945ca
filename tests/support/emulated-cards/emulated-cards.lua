-- Two emulated ALSA cards on hw:0 and hw:1, with the properties a laptop's
-- udev monitor and ACP give, their nodes made and named as the packaged ALSA
-- monitor makes them (monitors/alsa.lua).
local cards = {
  {
    ["api.alsa.path"] = "hw:0",
    ["api.alsa.card"] = "0",
    ["api.alsa.card.name"] = "HDA Intel PCH",
    ["api.alsa.card.longname"] = "HDA Intel PCH at 0xf0510000 irq 147",
    ["alsa.card_name"] = "HDA Intel PCH",
    ["alsa.long_card_name"] = "HDA Intel PCH at 0xf0510000 irq 147",
    ["alsa.driver_name"] = "snd_hda_intel",
    ["api.alsa.use-acp"] = true,
    ["api.alsa.use-ucm"] = false,
    ["device.profile-set"] = "@FOLDER@/cards/profile-set.conf",
    ["device.name"] = "alsa_card.pci-0000_00_1f.3",
    ["device.bus-path"] = "pci-0000:00:1f.3",
    ["device.bus"] = "pci",
    ["device.subsystem"] = "sound",
    ["device.vendor.id"] = "0x8086",
    ["device.vendor.name"] = "Intel Corporation",
    ["device.product.id"] = "0x02c8",
    ["device.product.name"] = "Comet Lake PCH-LP cAVS",
    ["device.form-factor"] = "internal",
  },
  {
    ["api.alsa.path"] = "hw:1",
    ["api.alsa.card"] = "1",
    ["api.alsa.card.name"] = "sof-hda-dsp",
    ["api.alsa.card.longname"] = "LENOVO-20XW0055GE-ThinkPadX1CarbonGen9",
    ["alsa.card_name"] = "sof-hda-dsp",
    ["alsa.long_card_name"] = "LENOVO-20XW0055GE-ThinkPadX1CarbonGen9",
    ["alsa.driver_name"] = "snd_sof_pci_intel_tgl",
    ["api.alsa.use-acp"] = true,
    ["api.alsa.use-ucm"] = true,
    ["device.name"] = "alsa_card.pci-0000_00_1f.4",
    ["device.bus-path"] = "pci-0000:00:1f.4",
    ["device.bus"] = "pci",
    ["device.subsystem"] = "sound",
    ["device.vendor.id"] = "0x8086",
    ["device.vendor.name"] = "Intel Corporation",
    ["device.product.id"] = "0xa0c8",
    ["device.product.name"] = "Tiger Lake-LP Smart Sound Technology Audio Controller",
  },
}

devices = {}

local function nonempty(str)
  return str ~= "" and str or nil
end

local function createNode(parent, id, obj_type, factory, properties)
  local dev_props = parent.properties

  properties["device.id"] = parent["bound-id"]
  properties["factory.name"] = factory
  properties["node.pause-on-idle"] = false

  local dev = properties["api.alsa.pcm.device"] or properties["alsa.device"] or "0"
  local subdev = properties["api.alsa.pcm.subdevice"] or properties["alsa.subdevice"] or "0"
  local stream = properties["api.alsa.pcm.stream"] or "unknown"
  local profile = properties["device.profile.name"] or (stream .. "." .. dev .. "." .. subdev)
  local profile_desc = properties["device.profile.description"]

  if not properties["priority.driver"] then
    local priority = (dev == "0") and 1000 or 744
    if stream == "capture" then
      priority = priority + 1000
    end
    priority = priority - (tonumber(dev) * 16) - tonumber(subdev)
    if profile:find("^analog%-") then
      priority = priority + 9
    elseif profile:find("^iec958%-") then
      priority = priority + 8
    end
    properties["priority.driver"] = priority
    properties["priority.session"] = priority
  end

  if not properties["media.class"] then
    properties["media.class"] = (stream == "capture") and "Audio/Source" or "Audio/Sink"
  end

  if not properties["node.name"] then
    local name = ((stream == "capture") and "alsa_input" or "alsa_output") .. "."
        .. dev_props["device.name"]:gsub("^alsa_card%.(.+)", "%1") .. "." .. profile
    properties["node.name"] = name:gsub("([^%w_%-%.])", "_")
  end

  local nick = nonempty(properties["node.nick"]) or nonempty(properties["api.alsa.pcm.name"])
      or nonempty(profile_desc) or dev_props["device.nick"]
  properties["node.nick"] = nick:gsub("(:)", " ")

  if not properties["node.description"] then
    local desc = nonempty(dev_props["device.description"]) or "unknown"
    if profile_desc then
      desc = desc .. " " .. profile_desc
    end
    properties["node.description"] = desc:gsub("(:)", " ")
  end

  for k, v in pairs(dev_props) do
    if k:find("^api%.alsa%.card%..*") then
      properties[k] = v
    end
  end
  -- ACP reads these from a real card's PCM; null PCMs have none.
  for _, k in ipairs({ "alsa.card_name", "alsa.long_card_name", "alsa.driver_name" }) do
    properties[k] = properties[k] or dev_props[k]
  end

  local node = Node("adapter", properties)
  node:activate(Feature.Proxy.BOUND)
  parent:store_managed_object(id, node)
end

for _, properties in ipairs(cards) do
  properties["media.class"] = "Audio/Device"
  properties["device.api"] = "alsa"
  properties["device.nick"] = properties["api.alsa.card.name"]
  if properties["device.form-factor"] == "internal" then
    properties["device.description"] = I18n.gettext("Built-in Audio")
  else
    properties["device.description"] = properties["device.product.name"]
  end
  properties["device.icon-name"] = "audio-card-analog-pci"

  local device = SpaDevice("api.alsa.acp.device", properties)
  if device then
    device:connect("create-object", createNode)
    device:activate(Feature.SpaDevice.ENABLED | Feature.Proxy.BOUND)
    table.insert(devices, device)
  else
    Log.warning("can't create the emulated card on " .. properties["api.alsa.path"])
  end
end
