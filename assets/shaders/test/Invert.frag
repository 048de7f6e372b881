// Test effect: mixes the picture towards its negative by _Amount (0 = unchanged, 1 = negative) and
// adds _Tint.rgb.
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
uniform float _Amount;
uniform vec4 _Tint;
void main() {
  vec4 c = texture2D(_MainTex, v_uv);
  vec3 inv = vec3(1.0) - c.rgb;
  gl_FragColor = vec4(clamp(mix(c.rgb, inv, _Amount) + _Tint.rgb, 0.0, 1.0), 1.0) * v_color;
}
