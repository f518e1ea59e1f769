"""Scene pieces shared by the menu generators (tools/gen_menus.py, tools/gen_shop.py): the
rewarded-coins offer with its pulsing watch button and toast, the cross-promotion tile, and
the panels the house ad service lays its native and icon ads over. Every piece is a plain
scene node (a dict) whose ids start with the prefix given, so one scene can hold several.

Pictures: the offer cards use the menu shapes of content/menus/ (tools/gen_menu_art.py), the
promotion tiles those of content/CrossPromotion/ui (tools/gen_promo.py).
"""
import ui_nodes
from ui_nodes import at, centered, node, rect, stretch, text  # noqa: F401  (the UI pieces every screen uses)

WHITE = "#ffffff"
GOLD = "#f2c14e"
SOFT = "#d8dee9"
MUTED = "#9aa5b8"
CARD = [0.1, 0.13, 0.19, 0.97]
INSET = [0.05, 0.07, 0.11, 0.9]
GREEN = [0.2, 0.68, 0.38, 1]
TOAST_GREEN = [0, 1, 0, 1]
# Greyed while no video is ready (the button is not interactable then).
WATCH_TINTS = {"normalColor": [1, 1, 1, 1], "highlightedColor": [0.95, 0.95, 0.95, 1],
               "pressedColor": [0.8, 0.8, 0.8, 1], "disabledColor": [0.55, 0.55, 0.55, 0.8]}


def image(color, sprite=None, raycast=False, **extra):
    """An image; on these panels pictures let presses through unless they say otherwise."""
    return ui_nodes.image(color, sprite, raycast, **extra)


def menu_ui(name):
    return "menus/ui/%s.png" % name


def menu_icon(name):
    return "menus/icons/%s.png" % name


# ---- rewarded coins -------------------------------------------------------------------------

def coins_offer(prefix, placement, toast_placement, sequence_id, notify, method, coins=1000, wide=False):
    """The rewarded-coins offer: a card (hidden until a video is ready) with the reward and a
    pulsing WATCH button, and the toast text that says what was paid. notify is the id of the
    object told after a reward, method the operation invoked on it. wide lays the card out in
    one row (for a short, wide space)."""
    dialog_id, watch_id, toast_id = prefix + "Dialog", prefix + "Watch", prefix + "Toast"
    watch_size = (150, 60) if wide else (220, 68)
    watch = node("Watch", [
        at((1, 0.5), (-18, 0), watch_size) if wide else at((0.5, 0), (0, 18), watch_size),
        image(GREEN, menu_ui("button_small"), True),
        {"type": "Button", "fields": {"onClick": [{"target": "#%s/CoinsRewardOfferwall" % prefix,
                                                    "method": "ShowRewardedVideo"}],
                                      "interactable": False, "colors": WATCH_TINTS}},
        {"type": "RewardButtonPulse", "fields": {"amount": 0.07, "period": 0.9}, "enabled": False},
    ], [
        node("Icon", [rect((0, 0.5), (0, 0.5), (34, 3), (30, 30)), image(WHITE, menu_icon("play"))]),
        node("Label", [rect((0, 0), (1, 1), (18, 3), (-40, 0)),
                       text("<b>WATCH</b>", 24 if wide else 28, horizontalOverflow="Overflow")]),
    ], id=watch_id)
    if wide:
        body = [
            node("Coin", [at((0, 0.5), (16, 0), (72, 72)), image(WHITE, menu_icon("coin"), preserveAspect=True)]),
            node("Title", [rect((0, 0.5), (1, 1), (98, -2), (-266, -10), (0, 0.5)),
                           text("<b>FREE COINS</b>", 18, SOFT, "LowerLeft", horizontalOverflow="Overflow")]),
            node("Amount", [rect((0, 0), (1, 0.5), (98, 2), (-266, 0), (0, 0.5)),
                            text("<b>+%d</b>" % coins, 32, GOLD, "UpperLeft", horizontalOverflow="Overflow")]),
            watch,
        ]
    else:
        body = [
            node("Title", [at((0.5, 1), (0, -12), (260, 34)), text("<b>FREE COINS</b>", 24, SOFT)]),
            node("Coin", [at((0.5, 1), (-62, -50), (64, 64)), image(WHITE, menu_icon("coin"), preserveAspect=True)]),
            node("Amount", [at((0.5, 1), (38, -56), (150, 52)), text("<b>+%d</b>" % coins, 40, GOLD, "MiddleLeft")]),
            node("Hint", [at((0.5, 1), (0, -110), (270, 26)), text("Watch a short video", 20, MUTED)]),
            watch,
        ]
    dialog = node("Dialog", [stretch(), image(CARD, menu_ui("card"))], [
        node("Rim", [stretch(), image([0.95, 0.76, 0.31, 0.35], menu_ui("card"))]),
        node("Inner", [stretch(3), image(CARD, menu_ui("card"))]),
    ] + body, id=dialog_id)
    toast = node("Toast", [toast_placement, text("", 30, TOAST_GREEN, "MiddleRight", horizontalOverflow="Overflow")],
                 id=toast_id, active=False)
    offer = {"type": "CoinsRewardOfferwall", "fields": {
        "OfferWallDialog": "#" + dialog_id, "watchAdButton": "#%s/Button" % watch_id, "infoText": "#" + toast_id,
        "SequenceID": sequence_id, "showOneTime": False, "coinsToGive": coins,
        "objectToSendMessage": "#" + notify, "messageMethodName": method}}
    return [node("CoinsOffer", [placement, offer], [dialog], id=prefix), toast]


# ---- cross-promotion ------------------------------------------------------------------------

def first_game(label):
    """Name and bundle id of the first game of a label's list (the table of tools/gen_promo.py)."""
    from gen_promo import LABELS
    for name, games in LABELS:
        if name == label:
            return games[0][0], games[0][1]
    raise SystemExit("tools/gen_promo.py has no publisher label %r" % label)


def promo_tile(prefix, label, layout, placement, repeat=5.0):
    """A cross-promotion tile for one publisher label: a banner (icon, name and a PLAY pill)
    or a gold frame around the icon; a press opens the game's store page."""
    promo = "#%s/Zarn_CrossPromotion" % prefix
    # The tile shows the list's first game from the start; the rotation takes over after a second.
    first_name, first_bundle = first_game(label)
    first_icon = "CrossPromotion/Icons/%s/%s.png" % (label, first_bundle)
    open_call = [{"target": promo, "method": "OpenPromoGame"}]
    banner = node("BannerPanel", [stretch(), image(WHITE, "CrossPromotion/ui/banner.png", True),
                                  {"type": "Button", "fields": {"onClick": open_call}}], [
        node("Icon", [rect((0, 0.5), (0, 0.5), (12, 0), (84, 84), (0, 0.5)), image(WHITE, first_icon, preserveAspect=True)],
             id=prefix + "BannerIcon"),
        node("Tag", [rect((0, 1), (1, 1), (108, -10), (-200, 22), (0, 1)),
                     text("<b>MORE GAMES</b>", 15, GOLD, "UpperLeft")]),
        node("Name", [rect((0, 0), (1, 1), (108, -2), (-200, -44), (0, 0.5)),
                      text(first_name, 22, WHITE, "MiddleLeft")], id=prefix + "BannerName"),
        node("Free", [rect((0, 0), (1, 0), (108, 10), (-200, 22), (0, 0)), text("Free on the store", 15, MUTED, "LowerLeft")]),
        node("Play", [rect((1, 0.5), (1, 0.5), (-14, 0), (80, 44), (1, 0.5)), image(GREEN, menu_ui("pill"))], [
            node("Label", [stretch(), text("<b>PLAY</b>", 20)])]),
    ], id=prefix + "Banner")
    frame = node("FramePanel", [stretch()], [
        node("Icon", [stretch(10), image(WHITE, first_icon, True, preserveAspect=True),
                      {"type": "Button", "fields": {"onClick": open_call}}], id=prefix + "FrameIcon"),
        node("Frame", [stretch(), image(WHITE, "CrossPromotion/ui/frame.png")]),
        node("Tag", [rect((0, 1), (1, 1), (0, 0), (40, 26), (0.5, 0)),
                     text("<b>MORE GAMES</b>", 16, GOLD, "LowerCenter")]),
    ], id=prefix + "Frame")
    panel = node("PromotionPanel", [stretch()], [banner, frame], id=prefix + "Panel")
    component = {"type": "Zarn_CrossPromotion", "fields": {
        "EnabePromotion": True, "Developr": label, "PromoType": layout, "RepeatRate": repeat,
        "PromotionPanel": "#%sPanel" % prefix, "BannerPanel": "#%sBanner" % prefix, "FramePanel": "#%sFrame" % prefix,
        "Icon_banner": "#%sBannerIcon/Image" % prefix, "Icon_frame": "#%sFrameIcon/Image" % prefix,
        "Name_banner": "#%sBannerName/Text" % prefix}}
    return node("CrossPromotion", [placement, component], [panel], id=prefix)


# ---- native and icon ads --------------------------------------------------------------------

def native_ad_panel(name, placement, scene_index):
    """The rectangle a native ad is laid over while the panel is shown (a quiet inset shows
    when no ad fills it)."""
    return node(name, [placement, image(INSET, menu_ui("card")), {"type": "NativeAdPanel",
                                                                  "fields": {"sceneIndex": scene_index}}], [
        node("Placeholder", [stretch(), text("Sponsored", 18, MUTED)])])


def icon_ad_panel(name, placement, scene_index):
    """The square a small icon ad is laid over while the object is shown."""
    return node(name, [placement, image(INSET, menu_ui("button_square")),
                       {"type": "IconAdPanel", "fields": {"sceneIndex": scene_index}}], [
        node("Placeholder", [stretch(), text("Ad", 16, MUTED)])])


# ---- ad-free offer --------------------------------------------------------------------------

def ad_free_offer(prefix, placement, sequence_id):
    """The ad-free offer: a side card (shown once a video is ready, while the run still has
    ads) whose pulsing WATCH button trades one video for no more ads until the game closes."""
    offer_id, holder = prefix + "Card", "#%s/Zarn_OfferWall" % prefix
    watch = node("Watch", [at((0.5, 0), (0, 18), (180, 64)), image(GREEN, menu_ui("button_small"), True),
                           {"type": "Button", "fields": {"onClick": [{"target": holder, "method": "ShowRewardedVideo"}]}},
                           {"type": "RewardButtonPulse", "fields": {"amount": 0.07, "period": 0.9}}], [
        node("Icon", [rect((0, 0.5), (0, 0.5), (30, 3), (28, 28)), image(WHITE, menu_icon("play"))]),
        node("Label", [rect((0, 0), (1, 1), (16, 3), (-36, 0)), text("<b>WATCH</b>", 26)]),
    ])
    card = node("Offer", [stretch(), image(CARD, menu_ui("card"), True)], [
        node("Rim", [stretch(), image([0.95, 0.76, 0.31, 0.35], menu_ui("card"))]),
        node("Inner", [stretch(3), image(CARD, menu_ui("card"))]),
        node("Badge", [at((0.5, 1), (0, -20), (88, 88)), image([0.85, 0.27, 0.24, 1], "builtin:circle")], [
            node("Word", [stretch(), text("<b>AD</b>", 34)]),
            dict(node("Slash", [centered((0, 0), (104, 10)), image(WHITE)]), rotation=[0, 0, 35]),
        ]),
        node("Title", [at((0.5, 1), (0, -116), (200, 40)), text("<b>NO MORE ADS</b>", 22, GOLD)]),
        node("Body", [at((0.5, 1), (0, -158), (196, 80)), text("Watch one video and play on ad-free until you "
                                                                "close the game.", 18, SOFT)]),
        watch,
    ], id=offer_id)
    component = {"type": "Zarn_OfferWall", "fields": {"EnabeOfferWall": True, "OfferWall": "#" + offer_id,
                                                      "SequenceID": sequence_id}}
    return node("AdFreeOffer", [placement, component], [card], id=prefix)
