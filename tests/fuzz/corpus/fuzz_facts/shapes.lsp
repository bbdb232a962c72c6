;| Shapes library
   for the main commands |;

(autoload "main" '("draw" "report"))

(defun draw-circle (pt r)
  (command "_.circle" pt r)
  (area-of r))

(defun area-of (r / a)
  (setq a (* pi r r))
  a)

(defun a<b&c> (x) (mapcar '(lambda (y) (draw-circle y x)) '((0 0) (1 1))))
