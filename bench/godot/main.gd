# Builds the comparison scene in code (no imported files), and reports on stderr as the game's
# --timing does: the first frame shown, then, after --frames=N frames, the frames and pictures.
extends Node2D

var frames_limit = 0
var frames = 0
var shown_once = false

func _ready():
	for a in OS.get_cmdline_args():
		if a.begins_with("--frames="):
			frames_limit = int(a.substr(9, a.length() - 9))
	var img = Image.new()
	img.create(64, 64, false, Image.FORMAT_RGBA8)
	img.fill(Color(0.9, 0.6, 0.3, 0.85))
	var tex = ImageTexture.new()
	tex.create_from_image(img)
	var sprites = []
	for i in range(150):
		var s = Sprite.new()
		s.texture = tex
		s.position = Vector2(40 + (i % 15) * 82, 40 + (i / 15) * 40)
		s.rotation_degrees = (i * 7) % 360
		s.scale = Vector2(0.8, 0.8)
		add_child(s)
		sprites.append(s)
	for i in range(50):
		var t = Tween.new()
		add_child(t)
		var s = sprites[i * 3]
		t.interpolate_property(s, "position:y", s.position.y, s.position.y + 30, 1.0 + 0.01 * i,
				Tween.TRANS_SINE, Tween.EASE_IN_OUT)
		t.repeat = true
		t.start()
	var ui = CanvasLayer.new()
	add_child(ui)
	for i in range(40):
		var r = ColorRect.new()
		r.color = Color(0.2, 0.4, 0.8, 0.7)
		r.rect_position = Vector2(20 + (i % 10) * 125, 430 + (i / 10) * 60)
		r.rect_size = Vector2(80, 50)
		ui.add_child(r)
	for i in range(20):
		var l = Label.new()
		l.text = "Level complete! %d" % i
		l.rect_position = Vector2(20 + (i % 4) * 300, 600 + (i / 4) * 22)
		ui.add_child(l)
	VisualServer.connect("frame_post_draw", self, "_on_frame_drawn")

func _on_frame_drawn():
	if not shown_once:
		shown_once = true
		printerr("timing: first frame shown %d ms after start" % OS.get_ticks_msec())

func _process(_delta):
	frames += 1
	if frames_limit > 0 and frames >= frames_limit:
		printerr("timing: quitting %d ms after start, %d frames, %d pictures shown" % [OS.get_ticks_msec(), frames, Engine.get_frames_drawn()])
		get_tree().quit()
